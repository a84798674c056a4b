#pragma once
// The git-ignore filter of the notes gathered for the search index, applied
// by `scan_notes_for_index` to the candidate paths before their metadata is
// read (see vault/git_ignore/hide_gitignored.hpp).

#include <filesystem>
#include <vector>

namespace brelto::vault {

// The candidates, in the same order, without those git ignores when
// `hide_git_ignored` is set. Reads no note.
std::vector<std::filesystem::path> collect_index_paths(const std::filesystem::path& vault,
                                                       std::vector<std::filesystem::path> candidates,
                                                       bool hide_git_ignored);

}  // namespace brelto::vault
