#pragma once
// Deleting attachment files that no note refers to any more: the ones the
// page names (never one still referenced, never one outside the vault's
// top-level "attachments" folder), the listing of orphans old enough to
// offer for deletion, and the sweep after notes are deleted, which removes
// the attachments only those notes referred to. Deletion is for good; each
// file is recorded as the app's own change just before it goes.
//
// The note cache and the search index hold no attachment but a Markdown
// file in an attachments folder, which they take for a note: only the
// deletion of such a file is told to vault_changes.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "json/record_fields.hpp"

namespace brelto::attachments {

// The message key of a requested path outside the vault's "attachments/"
// folder (or with an empty, "." or ".." segment).
inline constexpr std::string_view kOutsideAttachmentsKey = "attachments.cleanup.error.outsideAttachments";

// How old an unreferenced attachment must be to be listed as an orphan
// when the page names no age: one day.
inline constexpr std::uint64_t kDefaultOrphanMinAgeSeconds = 86400;

enum class AttachmentDeleteKind { deleted, missing, referenced, failed };

// What became of one requested path.
struct AttachmentDeleteOutcome {
  // The request trimmed, with "\" read as "/".
  std::string path;
  AttachmentDeleteKind outcome = AttachmentDeleteKind::missing;
  // Only with `failed`: why.
  std::optional<std::string> message;
  bool operator==(const AttachmentDeleteOutcome&) const = default;
};

struct OrphanAttachment {
  // Vault-relative, "/" separators, letter case as on disk.
  std::string path;
  std::uint64_t size_bytes = 0;
  // Last write in Unix milliseconds, truncated; 0 at or before 1970.
  std::int64_t modified_ms = 0;
  bool operator==(const OrphanAttachment&) const = default;
};

struct OrphanScanReport {
  // Largest first; equal sizes by path, ascending bytes.
  std::vector<OrphanAttachment> orphans;
  std::uint64_t bytes_total = 0;
  // The notes of the vault, counted by a listing after the collection.
  std::uint64_t notes_scanned = 0;
  // Unreferenced attachments left out as younger than the minimum age, or
  // dated in the future.
  std::uint64_t skipped_young = 0;
};

// What became of the candidate attachments of deleted notes. A candidate
// that another note still refers to when the sweep looks is counted in none
// of these.
struct AttachmentSweepOutcome {
  // Removed by the sweep, or already gone.
  std::uint64_t deleted = 0;
  // Left in place because a note still references it, or because it lies in
  // an attachments folder below another folder, which the sweep does not
  // clear.
  std::uint64_t kept = 0;
  // Their removal failed.
  std::uint64_t failed = 0;
  // Every candidate, when the vault's notes could not be read to check
  // references; nothing is removed then and the other counts are 0.
  std::uint64_t stranded = 0;
  bool operator==(const AttachmentSweepOutcome&) const = default;
};

// Collects the vault's references first (kUnreadableNoteKey when a note
// cannot be read: nothing is deleted), then handles the paths in order. A
// path must be "attachments/" and non-empty segments that are neither "."
// nor ".."; otherwise the call ends with kOutsideAttachmentsKey, and what
// was deleted for the paths before it stays deleted.
Result<std::vector<AttachmentDeleteOutcome>> delete_unreferenced_attachments(const std::filesystem::path& vault_root,
                                                                             const std::vector<std::string>& paths);

// Largest first, equal sizes by path in ascending byte order; stable.
void sort_orphan_attachments(std::vector<OrphanAttachment>& orphans);

// The unreferenced attachment files whose last write is at least
// `min_age_seconds` (one day when none) before `now` and not after it.
// kUnreadableNoteKey when a note cannot be read.
Result<OrphanScanReport> scan_orphan_attachment_files(const std::filesystem::path& vault_root,
                                                      std::optional<std::uint64_t> min_age_seconds,
                                                      std::chrono::system_clock::time_point now);

// The attachment files the notes refer to, as relative texts (letter case
// as on disk), sorted by bytes, without repeats: every attachment whose key
// a note names, and every attachment bearing a bare name a note uses. A
// note that cannot be read is logged and contributes nothing. Read before
// the notes are deleted.
std::vector<std::string> collect_sweep_candidates(const std::filesystem::path& vault_root,
                                                  const std::vector<std::filesystem::path>& note_paths);

// Every regular file below `folder` whose extension is "md" in any ASCII
// case, in attachments folders too: the notes a folder deletion takes along.
std::vector<std::filesystem::path> folder_note_files(const std::filesystem::path& folder);

// After the notes are gone: deletes the candidates no remaining note refers
// to. When the references cannot be collected, it logs why, deletes nothing
// and reports every candidate stranded. A candidate below another folder's
// attachments folder is left in place and counted as kept. The error is that
// of delete_unreferenced_attachments as a whole.
Result<AttachmentSweepOutcome> sweep_candidate_attachments(const std::filesystem::path& vault_root,
                                                           const std::vector<std::string>& candidates);

}  // namespace brelto::attachments

template <>
struct brelto::json::Enum<brelto::attachments::AttachmentDeleteKind> {
  using Kind = brelto::attachments::AttachmentDeleteKind;
  static constexpr std::string_view name = "AttachmentDeleteKind";
  static constexpr std::array variants{
      std::pair{Kind::deleted, std::string_view{"deleted"}},
      std::pair{Kind::missing, std::string_view{"missing"}},
      std::pair{Kind::referenced, std::string_view{"referenced"}},
      std::pair{Kind::failed, std::string_view{"failed"}},
  };
};

template <>
struct brelto::json::Record<brelto::attachments::AttachmentDeleteOutcome> {
  using R = brelto::attachments::AttachmentDeleteOutcome;
  static constexpr std::string_view name = "AttachmentDeleteOutcome";
  static constexpr auto fields =
      std::tuple{field("path", &R::path), field("outcome", &R::outcome), field("message", &R::message)};
};

template <>
struct brelto::json::Record<brelto::attachments::OrphanAttachment> {
  using R = brelto::attachments::OrphanAttachment;
  static constexpr std::string_view name = "OrphanAttachment";
  static constexpr auto fields = std::tuple{field("path", &R::path), field("sizeBytes", &R::size_bytes),
                                            field("modifiedMs", &R::modified_ms)};
};

template <>
struct brelto::json::Record<brelto::attachments::OrphanScanReport> {
  using R = brelto::attachments::OrphanScanReport;
  static constexpr std::string_view name = "OrphanScanReport";
  static constexpr auto fields = std::tuple{field("orphans", &R::orphans), field("bytesTotal", &R::bytes_total),
                                            field("notesScanned", &R::notes_scanned),
                                            field("skippedYoung", &R::skipped_young)};
};
