#pragma once
// The vault's folder tree, as `list_vault_folders` replies with it (JSON
// form in folder_tree_record.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brelto::vault {

struct FolderNode {
  std::string name;                  // the folder's own name
  std::string path;                  // relative to the vault root; the path key of the full path when outside it
  std::vector<FolderNode> children;  // sorted like every list of siblings
  std::optional<std::string> icon;   // filled from the folder-icon table, never here

  bool operator==(const FolderNode&) const = default;
};

// The folders below `folder`, recursively: links to folders followed when
// they stay inside `vault_root` (vault/scan/walk_rules.hpp), names
// beginning with "." left out (`.git`, `.brelto`, ...), names that are not
// UTF-8 left out with a warning, what cannot be listed or read left out
// without a message. Siblings sorted by their
// Unicode lower-case names, byte for byte, stably. A folder that leads back
// to one on the way down to it (a link to an ancestor) is listed without
// children.
std::vector<FolderNode> list_folder_tree(const std::filesystem::path& folder, const std::filesystem::path& vault_root);

}  // namespace brelto::vault
