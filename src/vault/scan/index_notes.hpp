#pragma once
// The Markdown notes of a vault with their times and sizes, for the keyword
// search index build and for search without an index.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brelto::vault {

struct IndexNoteFile {
  // The vault folder joined with the note's relative path.
  std::filesystem::path path;
  // Last write in nanoseconds since 1970-01-01.
  std::uint64_t modified_ns = 0;
  std::uint64_t size = 0;

  bool operator==(const IndexNoteFile&) const = default;
};

// A note as the walk found it: its path below the vault (`/`-separated,
// letter case as on disk) and its stamp.
struct IndexNoteStamp {
  std::string relative_path;
  std::uint64_t modified_ns = 0;  // last write, nanoseconds since 1970
  std::uint64_t size = 0;

  bool operator==(const IndexNoteStamp&) const = default;
};

// Notes named `*.md` (exactly) below the vault, from the note cache's
// parallel stamp walk (vault/cache/stamp_walk.hpp): links to folders not
// followed (a link to a note inside the vault counts as that note, one
// leading out of the vault is left out), nothing below a dot folder and no
// dot file, no name that is not UTF-8, no file last written before 1970, in
// the byte order of the relative paths, without what git ignores when
// `hide_git_ignored` is set (the filter of `collect_index_paths`, asked only
// when a `.gitignore` can apply). Only paths that lead to a regular file are
// kept. Never fails.
std::vector<IndexNoteStamp> scan_index_note_stamps(const std::filesystem::path& vault, bool hide_git_ignored);

// The same notes with their paths joined to the vault folder.
std::vector<IndexNoteFile> scan_notes_for_index(const std::filesystem::path& vault, bool hide_git_ignored);

// The note's creation time in nanoseconds since 1970-01-01; none when the
// file system has none, it is before 1970 or the file cannot be looked at.
// Asked only of the notes that are read.
std::optional<std::uint64_t> note_created_ns(const std::filesystem::path& note);

}  // namespace brelto::vault
