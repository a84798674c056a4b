#include "vault/cache/git_changes.hpp"

#include "git/git_command.hpp"
#include "platform/process.hpp"
#include "text/utf8.hpp"
#include "vault/cache/cache_key.hpp"

namespace brelto::vault::cache {

std::set<std::string> parse_git_status_keys(std::string_view output, const git::GitVaultLocation& location,
                                            const NoteStampTable& table, paths::NameCase name_case) {
  const std::string text = text::utf8_lossy(output);
  std::set<std::string> keys;
  std::string_view rest = text;
  bool skip_next = false;
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    const std::string_view field = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
    if (skip_next) {
      skip_next = false;
      continue;
    }
    if (field.size() < 4) continue;
    // "XY PATH"; a rename or copy in the index column is followed by the
    // path it came from.
    if (field.front() == 'R' || field.front() == 'C') skip_next = true;
    auto relative = git::git_path_to_vault_relative(location, field.substr(3));
    if (!relative) continue;
    std::string key = note_key(*relative, name_case);
    if (table.contains(key)) keys.insert(std::move(key));
  }
  return keys;
}

std::optional<std::string> git_status_output(const git::GitVaultLocation& location) {
  auto command = git::git_command_in(location.top);
  if (!command) return std::nullopt;
  platform::ProcessSpec launch = std::move(*command);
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
