#pragma once
// Seam: the git-ignore filter of the notes gathered for the search index.
// `scan_notes_for_index` calls it; the vault cache and search code owns
// the real filter (it asks git which candidates are ignored) and replaces
// index_paths_seam.cpp with it. Until then every candidate passes.

#include <filesystem>
#include <vector>

namespace brelto::vault {

// The candidates, in the same order, without those git ignores when
// `hide_git_ignored` is set. Reads no note.
std::vector<std::filesystem::path> collect_index_paths(const std::filesystem::path& vault,
                                                       std::vector<std::filesystem::path> candidates,
                                                       bool hide_git_ignored);

}  // namespace brelto::vault
