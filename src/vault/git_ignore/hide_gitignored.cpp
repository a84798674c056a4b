/*
 * Hides git-ignored items from vault lists. It applies the generic filter to vault entries and
 * index files, and adds a separate filter for the folder tree. That filter gathers the Git path of
 * every node at every depth into one list and asks git once. It then rebuilds the tree, dropping
 * each node that is ignored or lies under an ignored folder. Node paths are already
 * vault-relative, so they are only normalized, never resolved against the vault.
 */
#include "vault/git_ignore/hide_gitignored.hpp"

#include <string_view>

#include "vault/entries/vault_entry.hpp"
#include "vault/git_ignore/folder_tree.hpp"
#include "vault/scan/index_notes.hpp"

namespace brelto::vault {
namespace {

// Collects paths in pre-order, parents before children; a path that normalizes to nothing is not
// sent to git.
void collect_folder_candidates(const std::vector<FolderNode>& nodes, std::vector<std::string>& candidates) {
  for (const auto& node : nodes) {
    std::string git_path = normalize_git_path(node.path);
    if (!git_path.empty()) candidates.push_back(std::move(git_path));
    collect_folder_candidates(node.children, candidates);
  }
}

// The folder itself or one of the folders it lies in is ignored.
bool ignored_or_below_ignored(const std::string& git_path, const GitIgnoredSet& ignored) {
  if (ignored.contains(git_path)) return true;
  std::string_view rest = git_path;
  // Walks up by cutting at the last slash: "a/b/c" checks "a/b/c", then "a/b", then "a".
  for (auto slash = rest.rfind('/'); slash != std::string_view::npos; slash = rest.rfind('/')) {
    rest = rest.substr(0, slash);
    if (ignored.contains(std::string(rest))) return true;
  }
  return false;
}

std::vector<FolderNode> prune_folders(std::vector<FolderNode> nodes, const GitIgnoredSet& ignored) {
  std::vector<FolderNode> kept;
  kept.reserve(nodes.size());
  for (auto& node : nodes) {
    // Skipping a node drops its whole subtree without visiting its children.
    if (ignored_or_below_ignored(normalize_git_path(node.path), ignored)) continue;
    // Only the children of kept nodes are pruned, each tested by its own full path.
    node.children = prune_folders(std::move(node.children), ignored);
    kept.push_back(std::move(node));
  }
  return kept;
}

}  // namespace

std::vector<VaultEntry> hide_gitignored_entries(const std::filesystem::path& vault, std::vector<VaultEntry> entries,
                                                bool hide) {
  // The lambda only picks the field that holds the item's full path; the template does the rest.
  return hide_gitignored_items(vault, std::move(entries), hide,
                               [](const VaultEntry& entry) -> const std::string& { return entry.path; });
}

std::vector<IndexNoteFile> hide_gitignored_index_paths(const std::filesystem::path& vault,
                                                       std::vector<IndexNoteFile> notes, bool hide) {
  return hide_gitignored_items(vault, std::move(notes), hide,
                               [](const IndexNoteFile& note) -> const std::filesystem::path& { return note.path; });
}

std::vector<std::filesystem::path> hide_gitignored_index_paths(const std::filesystem::path& vault,
                                                               std::vector<std::filesystem::path> files, bool hide) {
  return hide_gitignored_items(vault, std::move(files), hide,
                               [](const std::filesystem::path& file) -> const std::filesystem::path& { return file; });
}

std::vector<FolderNode> hide_gitignored_folders(const std::filesystem::path& vault, std::vector<FolderNode> tree,
                                                bool hide) {
  // With hide off or an empty tree, git is not run and the tree comes back as it was passed in.
  if (!hide || tree.empty()) return tree;
  std::vector<std::string> candidates;
  collect_folder_candidates(tree, candidates);
  const GitIgnoredSet ignored = git_ignored_paths(vault, candidates);
  // An empty set, which is also what every failure gives, returns the tree untouched and skips the
  // rebuild.
  if (ignored.empty()) return tree;
  return prune_folders(std::move(tree), ignored);
}

}  // namespace brelto::vault
