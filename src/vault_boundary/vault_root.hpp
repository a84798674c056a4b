#pragma once
// One vault settled by the active-vault checks, handed to the command that
// works in it.

#include <filesystem>

namespace brelto::vault_boundary {

struct VaultRoot {
  // The vault path after `normalize_user_path`, otherwise spelled as the
  // page or the vault list sent it. Relative paths are joined to this, so
  // every path handed back to a command is spelled on top of it.
  std::filesystem::path root;
  // The canonical form of `root`, an existing folder; used only to compare.
  std::filesystem::path canonical_root;
};

}  // namespace brelto::vault_boundary
