#include "vault/git_ignore/gitignore_presence.hpp"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "git/git_vault_location.hpp"
#include "vault/git_ignore/git_path.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGitignore = ".gitignore";

thread_local GitignoreFactsScope* open_facts = nullptr;

bool holds_regular_gitignore(const fs::path& folder) {
  struct stat info {};
  return ::stat((folder / kGitignore).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Depth first over the whole tree, without following links; stops at the
// first match.
bool tree_holds_gitignore(const fs::path& root) {
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    fs::path folder = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path& entry = it->path();
      const fs::path name = entry.filename();
      if (name == ".git") continue;
      std::error_code type_ec;
      const fs::file_status status = it->symlink_status(type_ec);
      if (type_ec) continue;
      if (fs::is_directory(status)) {
        pending.push_back(entry);
      } else if (name == kGitignore && !fs::is_symlink(status)) {
        return true;
      }
    }
  }
  return false;
}

// The folders above the vault, up to the work-tree root.
bool ancestor_holds_gitignore(const fs::path& vault, const std::optional<git::GitVaultLocation>& location) {
  if (!location) return false;
  std::error_code ec;
  fs::path folder = fs::canonical(vault, ec);
  if (ec) return false;
  const fs::path& top = location->top;
  while (folder.has_relative_path()) {
    folder = folder.parent_path();
    if (!path_below(top, folder)) break;
    if (holds_regular_gitignore(folder)) return true;
  }
  return false;
}

bool ancestor_holds_gitignore(const fs::path& vault) {
  auto location = git::find_git_vault_location(vault);
  if (!location || !*location) return false;
  return ancestor_holds_gitignore(vault, *location);
}

}  // namespace

GitignoreFactsScope::GitignoreFactsScope(const fs::path& vault, const KnownGitignoreFacts& facts)
    : vault_(vault), facts_(facts), outer_(open_facts) {
  open_facts = this;
}

GitignoreFactsScope::~GitignoreFactsScope() { open_facts = outer_; }

bool gitignore_can_apply(const std::filesystem::path& vault) {
  if (holds_regular_gitignore(vault)) return true;
  if (open_facts != nullptr && open_facts->vault_ == vault) {
    // The listing's walk passes over dot folders, which the tree test
    // enters, and enters folders behind links, which it does not. A
    // `.gitignore` only speaks for the folder it is in and what lies below
    // it, so one in a dot folder can hide nothing the listing shows; one met
    // behind a link at worst costs a needless `git check-ignore` run.
    const KnownGitignoreFacts& facts = open_facts->facts_;
    if (facts.tree_holds_gitignore) return true;
    return facts.location_known ? ancestor_holds_gitignore(vault, facts.location) : ancestor_holds_gitignore(vault);
  }
  return tree_holds_gitignore(vault) || ancestor_holds_gitignore(vault);
}

}  // namespace brelto::vault
