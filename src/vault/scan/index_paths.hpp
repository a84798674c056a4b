#pragma once
// The git-ignore filter of paths gathered for the search index (see
// vault/git_ignore/hide_gitignored.hpp). The stamped notes of
// `scan_index_note_stamps` go through the same filter.

#include <filesystem>
#include <vector>

namespace brelto::vault {

// The candidates, in the same order, without those git ignores when
// `hide_git_ignored` is set. Reads no note.
std::vector<std::filesystem::path> collect_index_paths(const std::filesystem::path& vault,
                                                       std::vector<std::filesystem::path> candidates,
                                                       bool hide_git_ignored);

}  // namespace brelto::vault
