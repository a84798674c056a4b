#include "commands/git/git_clone_command.hpp"

#include <string>
#include <utility>

#include "dispatch/command_registry.hpp"
#include "git/git_clone.hpp"
#include "git/git_remote_url.hpp"
#include "paths/path_forms.hpp"
#include "vault_boundary/path_rules.hpp"

namespace brelto::commands {
namespace {

// The URL is checked before git runs, so one that git could read as
// an option (or one with a password) never reaches it. The new folder is
// not marked for the caches: every file of a fresh clone is new to them,
// with a stamp of its own, and the folder is no vault of the list yet.
Result<std::string> clone_git_repo(const std::string& url, const std::string& local_path, bool shallow) {
  // A path cut at a NUL would clone somewhere else.
  if (auto clean = vault_boundary::refuse_nul_path(local_path); !clean) return fail(std::move(clean).error());
  auto checked = git::validate_repository_url(url);
  if (!checked) return fail(std::move(checked).error());
  return git::git_clone_into(*checked, paths::normalize_user_path(local_path), shallow);
}

}  // namespace

void register_git_clone_command(dispatch::CommandRegistry& registry) {
  registry.add("clone_git_repo", {"url", "localPath", "shallow"},
               [](std::string url, std::string local_path, bool shallow) {
                 return clone_git_repo(url, local_path, shallow);
               });
}

}  // namespace brelto::commands
