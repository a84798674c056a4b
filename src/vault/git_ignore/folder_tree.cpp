/*
 * Builds the vault's folder tree by listing folders recursively. list_folder_tree builds one
 * VaultBounds for the vault and seeds the set of canonical paths with the starting folder.
 * list_folders then reads one folder's entries, keeps the sub-folders that pass its filters,
 * recurses into each one and sorts the siblings. The set is shared by every level: a folder's
 * canonical path is added before its children are listed and removed after, so it holds only the
 * current chain of ancestors.
 */
#include "vault/git_ignore/folder_tree.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "paths/path_key.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "text/unicode.hpp"
#include "vault/scan/walk_rules.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;

// Pairs each node with its lower-cased name, so the sort compares keys computed once instead of
// lower-casing on every comparison.
struct Sortable {
  std::string key;
  FolderNode node;
};

// `on_descent` holds the canonical paths of the folders from the top of the
// listing down to `folder`, so a link back to one of them ends there.
std::vector<FolderNode> list_folders(const fs::path& folder, const fs::path& vault_root, const VaultBounds& bounds,
                                     std::set<fs::path>& on_descent) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that cannot be opened gives an empty list, so it appears as a leaf instead of failing
  // the whole tree.
  if (ec) return {};

  std::vector<Sortable> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error while advancing ends this folder's listing but keeps the entries already found.
    if (ec) break;
    const fs::path& entry = it->path();
    std::error_code status_ec;
    // fs::status follows links, so a link to a folder passes here, while a link to a file or a
    // dangling link is skipped.
    if (!fs::is_directory(fs::status(entry, status_ec)) || status_ec) continue;
    std::string name = entry.filename().native();
    if (!name.empty() && name.front() == '.') continue;
    std::error_code link_ec;
    std::optional<std::string> link_target;
    // A link stays only when bounds.resolve_link gives a target; when it gives nothing, the entry
    // is left out.
    if (it->is_symlink(link_ec)) {
      link_target = bounds.resolve_link(entry);
      if (!link_target) continue;
    }
    if (!listable_name(folder, name)) continue;

    FolderNode node;
    auto relative = paths::vault_relative_path(vault_root, entry);
    node.path = relative ? std::move(*relative) : paths::normalize_path_key(paths::path_to_text(entry));
    node.name = std::move(name);

    // A link's canonical form is already known from the bounds check.
    std::error_code canonical_ec;
    fs::path canonical = link_target ? fs::path(std::move(*link_target)) : fs::canonical(entry, canonical_ec);
    // insert(...).second is false when this canonical path is already on the chain of ancestors,
    // so such a node keeps no children; a failed canonical call also leaves it childless.
    if (!canonical_ec && on_descent.insert(canonical).second) {
      node.children = list_folders(entry, vault_root, bounds, on_descent);
      // Erasing after the recursion limits the set to the current chain, so one folder reached
      // through two sibling links is listed under both.
      on_descent.erase(canonical);
    }
    found.push_back({text::unicode_lowercase(node.name), std::move(node)});
  }

  // Keys compare byte for byte, and the stable sort keeps directory order among names that match
  // after lower-casing, such as "A" and "a".
  std::stable_sort(found.begin(), found.end(), [](const Sortable& a, const Sortable& b) { return a.key < b.key; });
  std::vector<FolderNode> nodes;
  nodes.reserve(found.size());
  for (auto& item : found) nodes.push_back(std::move(item.node));
  return nodes;
}

}  // namespace

std::vector<FolderNode> list_folder_tree(const std::filesystem::path& folder, const std::filesystem::path& vault_root) {
  std::set<fs::path> on_descent;
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  // Seeding with the start folder stops a link back to it from listing the tree again inside
  // itself.
  if (!ec) on_descent.insert(canonical);
  const VaultBounds bounds(vault_root);
  return list_folders(folder, vault_root, bounds, on_descent);
}

}  // namespace brelto::vault
