#pragma once
// Putting a vault's folder icons on its folder tree.

#include <vector>

#include "vault/folder_icons/folder_icons_file.hpp"
#include "vault/git_ignore/folder_tree.hpp"

namespace brelto::vault {

// Every node, at any depth, gets the table's icon for its exact `path`, or
// none.
void apply_folder_icons(std::vector<FolderNode>& nodes, const FolderIconTable& table);

}  // namespace brelto::vault
