#pragma once
// Throwing away the uncommitted changes of one file of a vault, and the
// check every git operation on one named file of a vault runs first.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "git/git_vault_location.hpp"

namespace brelto::git {

inline constexpr std::string_view kFileOutsideVault = "File path is outside the vault";
// A path that names the vault folder itself (empty, only "." parts) or a
// folder: a discard or a conflict choice there would act on many files.
inline constexpr std::string_view kNotOneVaultFile = "File path must name one file of the vault";

// One file of the vault, as a git operation on it needs it.
struct VaultFileTarget {
  std::filesystem::path file;   // the vault folder joined with the relative path
  std::string repository_path;  // relative to the work-tree root, "/"-separated
};

// Checks a vault-relative path that must name exactly one file below the
// vault folder. Refused, in this order: a NUL ("Path must not contain a NUL
// character"); a ".." part anywhere ("/" and "\" both separate parts) or an
// absolute path or one with a drive (kFileOutsideVault); no plain name
// left (kNotOneVaultFile). When the file exists (links followed), its
// canonical form must lie inside the vault folder's ("Cannot resolve vault
// path: {}", "Cannot resolve file path: {}", kFileOutsideVault), and it
// must not be a folder itself (kNotOneVaultFile). A file that does not exist
// (deleted) passes these last checks untested.
Result<VaultFileTarget> resolve_vault_file_target(const GitVaultLocation& location, std::string_view relative);

// Makes one file of the vault read as in the last commit: an untracked file
// is deleted; any other is unstaged (`reset HEAD`, whatever its outcome)
// and restored from the index (`checkout`). git runs in the work-tree root
// on that one path, once each (no prompt variables, no stale-lock retry).
// The changed file is marked for the vault's caches. Errors: the
// workspace's failure code, "Vault is not inside a Git work tree", those of
// `resolve_vault_file_target`, "Failed to run git status: {}", "Failed to
// delete untracked file: {}", "Failed to run git checkout: {}" and "git
// checkout failed: {}" (standard error, trimmed).
Status discard_file_changes(const std::filesystem::path& vault, std::string_view relative);

}  // namespace brelto::git
