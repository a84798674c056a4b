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
bool ancestor_holds_gitignore(const fs::path& vault) {
  auto location = git::resolve_git_vault_prefix(vault);
  if (!location || !*location) return false;
  std::error_code ec;
  fs::path folder = fs::canonical(vault, ec);
  if (ec) return false;
  const fs::path& top = (*location)->top;
  while (folder.has_relative_path()) {
    folder = folder.parent_path();
    if (!path_below(top, folder)) break;
    if (holds_regular_gitignore(folder)) return true;
  }
  return false;
}

}  // namespace

bool gitignore_can_apply(const std::filesystem::path& vault) {
  return holds_regular_gitignore(vault) || tree_holds_gitignore(vault) || ancestor_holds_gitignore(vault);
}

}  // namespace brelto::vault
