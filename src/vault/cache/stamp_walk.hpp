#pragma once
// The stamp walk: every Markdown file of a vault with its size and
// last-write time, from folder listings and file metadata alone (no note is
// opened). Depth first, each folder's entries in listing order.
//
// - Dot-named files and real folders are passed over; a link is followed
//   whatever its name, but only when its target, links resolved, lies
//   inside the vault (vault/scan/walk_rules.hpp); names that are not UTF-8
//   are passed over with a warning.
// - A linked folder is walked once per canonical path (the visited set,
//   seeded with the vault's own canonical path), so link cycles end.
// - Only regular files are stamped (a FIFO or device named *.md is not a
//   note and must never be opened as one).
// - Times are st_mtim in full nanoseconds; files last written before 1970
//   are left out.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/result.hpp"
#include "paths/name_case.hpp"
#include "vault/cache/cache_record.hpp"

namespace brelto::vault::cache {

struct NoteStampItem {
  std::string relative_path;  // `/`-separated, letter case as on disk
  FileStamp stamp;
  bool operator==(const NoteStampItem&) const = default;
};

// Note key → item, ascending by the bytes of the key.
using NoteStampTable = std::map<std::string, NoteStampItem>;

// Canonical paths of the folders walked so far through links.
using VisitedFolders = std::unordered_set<std::string>;

// What a stamp is taken from.
struct StampMetadata {
  std::uint64_t size = 0;
  std::int64_t mtime_seconds = 0;  // since 1970, negative before
  std::int64_t mtime_nanoseconds = 0;  // 0..999,999,999
};

// Records one file under its note key by the vault's name rule (a later
// file with the same key replaces the earlier one). Skipped: dot-named
// files, kinds other than markdown, paths outside the root, times before
// 1970.
void record_note_stamp(NoteStampTable& table, const std::filesystem::path& root, const std::filesystem::path& file,
                       std::string_view name, const StampMetadata& metadata, paths::NameCase name_case);

// Walks `folder` (below `root`) into the table on this thread alone. Never
// fails: what cannot be read is skipped.
void walk_stamp_folder(const std::filesystem::path& root, const std::filesystem::path& folder,
                       paths::NameCase name_case, VisitedFolders& visited, NoteStampTable& table);

// What a walk of the whole vault learns: the stamps, and whether a folder it
// entered holds an entry `.gitignore` that is neither a folder nor a link
// (dot folders are not entered; folders behind links are).
struct VaultStampWalk {
  NoteStampTable table;
  bool holds_gitignore = false;
};

// The folder check, then the walk from the vault folder, its folders listed
// and their files stamped in parallel (parallel_for), with a result that is
// exactly walk_stamp_folder's from the vault folder with the vault's
// canonical path as the only visited one.
Result<VaultStampWalk> walk_vault(const std::filesystem::path& vault, paths::NameCase name_case);

// walk_vault's table, with the vault's own name rule (`folder_name_case`)
// unless one is given.
Result<NoteStampTable> walk_vault_stamps(const std::filesystem::path& vault);
Result<NoteStampTable> walk_vault_stamps(const std::filesystem::path& vault, paths::NameCase name_case);

// The table reduced to note key → stamp.
StampMap stamp_map(const NoteStampTable& table);

}  // namespace brelto::vault::cache
