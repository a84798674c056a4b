#pragma once
// The Markdown notes of a vault with their times and sizes, for the keyword
// search index build and for search without an index.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace brelto::vault {

struct IndexNoteFile {
  // Nanoseconds since 1970-01-01; unset when the file system has no creation
  // time or it is before 1970.
  std::optional<std::uint64_t> created_ns;
  // The vault folder joined with the note's relative path.
  std::filesystem::path path;
  // Last write in nanoseconds since 1970-01-01, 0 when before that.
  std::uint64_t modified_ns = 0;
  std::uint64_t size = 0;

  bool operator==(const IndexNoteFile&) const = default;
};

// Notes named `*.md` (exactly) below the vault, links not followed (a link
// to a note inside the vault counts as that note, one leading out of the
// vault is left out), nothing below a dot folder and no dot file, no name
// that is not UTF-8, in walk order, after the git-ignore
// filter (`collect_index_paths`) when `hide_git_ignored` is set. Only paths
// that lead to a regular file are kept. Never fails.
std::vector<IndexNoteFile> scan_notes_for_index(const std::filesystem::path& vault, bool hide_git_ignored);

}  // namespace brelto::vault
