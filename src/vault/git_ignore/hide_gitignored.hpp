#pragma once
// Lists without what git ignores, when the user asks for that (the setting
// `hide_gitignored_files`, read by the callers and passed as `hide`). Each
// filter takes its list by value and returns it, filtered or untouched;
// with `hide` off it costs nothing, and any failure to ask git leaves the
// list as it is. An item whose Git path cannot be formed (outside the
// vault, the vault itself, not resolvable) is never hidden.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vault/git_ignore/git_path.hpp"
#include "vault/git_ignore/ignored_paths.hpp"

namespace brelto::vault {

struct VaultEntry;
struct IndexNoteFile;
struct FolderNode;

// The items, in their order, without those whose file (`path_of(item)`, a
// full path) git ignores. One git run for the whole list.
template <class Item, class PathOf>
std::vector<Item> hide_gitignored_items(const std::filesystem::path& vault, std::vector<Item> items, bool hide,
                                        PathOf path_of) {
  if (!hide || items.empty()) return items;
  std::vector<std::optional<std::string>> git_paths;
  std::vector<std::string> candidates;
  git_paths.reserve(items.size());
  for (const Item& item : items) {
    git_paths.push_back(git_relative_path(vault, std::filesystem::path(path_of(item))));
    if (git_paths.back()) candidates.push_back(*git_paths.back());
  }
  const GitIgnoredSet ignored = git_ignored_paths(vault, candidates);
  if (ignored.empty()) return items;
  std::vector<Item> kept;
  kept.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!git_paths[i] || !ignored.contains(*git_paths[i])) kept.push_back(std::move(items[i]));
  }
  return kept;
}

std::vector<VaultEntry> hide_gitignored_entries(const std::filesystem::path& vault, std::vector<VaultEntry> entries,
                                                bool hide);

// The files of the search-index build, as found notes or as the paths
// gathered before their metadata is read.
std::vector<IndexNoteFile> hide_gitignored_index_paths(const std::filesystem::path& vault,
                                                       std::vector<IndexNoteFile> notes, bool hide);
std::vector<std::filesystem::path> hide_gitignored_index_paths(const std::filesystem::path& vault,
                                                               std::vector<std::filesystem::path> files, bool hide);

// The tree without every folder git ignores, together with everything below
// it; a folder below an ignored one goes too, whether git lists it or not.
std::vector<FolderNode> hide_gitignored_folders(const std::filesystem::path& vault, std::vector<FolderNode> tree,
                                                bool hide);

}  // namespace brelto::vault
