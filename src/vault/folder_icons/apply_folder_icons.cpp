/*
 * Walks the folder tree depth-first. Each node takes the table's icon for its exact path and loses
 * any icon the table lacks.
 */
#include "vault/folder_icons/apply_folder_icons.hpp"

namespace brelto::vault {

void apply_folder_icons(std::vector<FolderNode>& nodes, const FolderIconTable& table) {
  for (FolderNode& node : nodes) {
    auto it = table.find(node.path);
    node.icon = it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
    apply_folder_icons(node.children, table);
  }
}

}  // namespace brelto::vault
