#pragma once
// The changed-path registry: notes that the next scan of their vault must
// read again whatever their stamps say (a frontmatter edit that kept the
// size and time, a change the watcher saw). Process-wide, in memory only;
// any thread may mark or take at any time.

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace brelto::vault::cache {

using DirtyKeys = std::unordered_set<std::string>;

// Adds the note keys of the paths that lie inside the vault (others are
// skipped). A non-empty list creates the vault's record even when no path
// qualifies; an empty list touches nothing.
void mark_cache_paths_dirty(const std::filesystem::path& vault, const std::vector<std::filesystem::path>& paths);
void mark_cache_paths_dirty(const std::filesystem::path& vault, const std::vector<std::string>& paths);

// Removes and returns the vault's set (empty when it has none).
DirtyKeys take_dirty_cache_paths(const std::filesystem::path& vault);

// Every note of the vault is to be read again by its next cached scan (the
// watcher lost track of what changed).
void mark_whole_vault_dirty(const std::filesystem::path& vault);
// Whether that was asked since the last take; clears the mark.
bool take_whole_vault_dirty(const std::filesystem::path& vault);

}  // namespace brelto::vault::cache
