#include "vault/cache/git_changes.hpp"

#include "git/git_command.hpp"
#include "git/git_status.hpp"
#include "platform/process.hpp"
#include "vault/cache/cache_key.hpp"

namespace brelto::vault::cache {

std::set<std::string> parse_git_status_keys(std::string_view output, const git::GitVaultLocation& location,
                                            const NoteStampTable& table, paths::NameCase name_case) {
  std::set<std::string> keys;
  // The one reader of status records: a rename or copy in either column is
  // followed by the path it came from, which is no record of its own.
  for (const git::StatusEntry& entry : git::parse_status_records(git::split_nul_records(output))) {
    auto relative = git::git_path_to_vault_relative(location, entry.path);
    if (!relative) continue;
    std::string key = note_key(*relative, name_case);
    if (table.contains(key)) keys.insert(std::move(key));
  }
  return keys;
}

std::optional<std::string> git_status_output(const git::GitVaultLocation& location) {
  auto command = git::git_command_in(location.top);
  if (!command) return std::nullopt;
  platform::ProcessOptions launch = std::move(*command);
  for (const char* argument : {"status", "--porcelain", "--untracked-files=no", "-z", "--"}) {
    launch.argv.emplace_back(argument);
  }
  launch.argv.push_back(location.prefix.empty() ? std::string(".") : location.prefix);
  // The prefix is a folder name, not a pattern: `*`, `[` or a leading `:`
  // in it must not widen or change what is asked.
  launch.env_changes.emplace_back("GIT_LITERAL_PATHSPECS", "1");
  // A listing must not take the index lock that the user's own git
  // commands need (status would refresh the index opportunistically).
  launch.env_changes.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  auto run = platform::run_to_completion(launch);
  if (!run || !run->status.success()) return std::nullopt;
  return std::move(run->stdout_text);
}

}  // namespace brelto::vault::cache
