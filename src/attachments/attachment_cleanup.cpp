/*
 * Deletes unreferenced attachments and reports orphans, working from the vault's collected
 * attachment references and its listing of regular files. Each entry point first collects the
 * references as lowercased keys, then looks up each lowercased relative path among them. A
 * requested deletion passes accepted_attachment_request, which admits only paths below the root's
 * "attachments/" folder, and then delete_one_attachment, which checks the resolved parent, records
 * the file as the app's own write and removes it. The sweep has two phases:
 * collect_sweep_candidates before notes are deleted, sweep_candidate_attachments after, which goes
 * through the same deletion.
 */
#include "attachments/attachment_cleanup.hpp"


#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "attachments/attachment_files.hpp"
#include "attachments/attachment_refs.hpp"
#include "base/atomic_file.hpp"
#include "base/path_compare.hpp"
#include "log/log.hpp"
#include "paths/path_text.hpp"
#include "text/unicode.hpp"
#include "vault/scan/vault_walk.hpp"
#include "vault_boundary/path_rules.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::attachments {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAttachmentGcTarget = "brelto_lib::vault::attachment_gc";
constexpr std::string_view kRootAttachmentsPrefix = "attachments/";

// A requested path that the deletion accepts: trimmed, "\" read as "/",
// below the root's "attachments/" with only real names after it.
struct AttachmentRequest {
  // Becomes the outcome's path, and the sweep compares it with the candidate text.
  std::string path;
  // The pieces after "attachments/"; they are appended one by one to build the path on disk.
  std::vector<std::string> segments;
};

std::optional<AttachmentRequest> accepted_attachment_request(std::string_view requested) {
  AttachmentRequest request;
  request.path = std::string(text::trim_white_space(requested));
  std::replace(request.path.begin(), request.path.end(), '\\', '/');
  const std::string_view path = request.path;
  // The prefix check is byte-exact and case-sensitive, so "Attachments/a.png" is refused.
  if (path.substr(0, kRootAttachmentsPrefix.size()) != kRootAttachmentsPrefix) return std::nullopt;
  const std::string_view rest = path.substr(kRootAttachmentsPrefix.size());
  // "attachments/" alone names the folder itself, which is never a target.
  if (rest.empty()) return std::nullopt;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rest.find('/', start);
    const std::string_view segment =
        rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // An empty segment also catches doubled or trailing slashes, e.g. "attachments/a//b.png" or
    // "attachments/a/".
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    request.segments.emplace_back(segment);
    // Example: "attachments/img/a.png" gives the segments "img" and "a.png".
    if (slash == std::string_view::npos) return request;
    start = slash + 1;
  }
}

// The folder holding the file, links resolved, still lies in an
// attachments folder of the vault: a link to a folder elsewhere, in the
// vault or out of it, does not make that folder's files attachments (nor
// its notes deletable unchecked).
bool parent_stays_in_attachments(const fs::path& vault_root, const fs::path& full) {
  std::error_code error;
  // Both sides are canonicalised, so a vault opened through a link still compares with the
  // resolved parent.
  const fs::path root = fs::canonical(vault_root, error);
  if (error) return false;
  const fs::path parent = fs::canonical(full.parent_path(), error);
  // Only the parent is resolved; the file name is put back as written, so a file that is itself a
  // link is judged by where it lies, not where it points.
  return !error && path_inside(parent, root) && is_in_attachments_folder(root, parent / full.filename());
}

AttachmentDeleteOutcome delete_one_attachment(const fs::path& vault_root, const AttachmentKeys& referenced,
                                              AttachmentRequest request) {
  // Starts as missing with no message; each early return overrides only the kind it found.
  AttachmentDeleteOutcome outcome{std::move(request.path), AttachmentDeleteKind::missing, std::nullopt};
  // Reference keys are lowercased, so "attachments/A.PNG" is kept when a note refers to
  // "attachments/a.png".
  if (referenced.count(text::unicode_lowercase(outcome.path)) != 0) {
    outcome.outcome = AttachmentDeleteKind::referenced;
    return outcome;
  }
  fs::path full = vault_root / "attachments";
  for (const auto& segment : request.segments) full /= segment;
  std::error_code error;
  // symlink_status inspects the entry itself, so a dangling link still exists here and is not
  // reported missing.
  const fs::file_status status = fs::symlink_status(full, error);
  // A path that is absent or cannot be inspected is reported missing, which the sweep counts as
  // deleted.
  if (error || !fs::exists(status)) return outcome;
  if (!parent_stays_in_attachments(vault_root, full)) {
    outcome.outcome = AttachmentDeleteKind::failed;
    outcome.message = std::string(vault_boundary::kOutsideVault);
    return outcome;
  }
  // Uses the unfollowed status: a link to a folder is not a directory here and goes on to removal.
  if (fs::is_directory(status)) {
    outcome.outcome = AttachmentDeleteKind::failed;
    outcome.message = "not a file";
    return outcome;
  }
  // The watcher matches absolute paths only.
  vault_watcher::mark_self_write(fs::absolute(full, error));
  if (const std::error_code removed = remove_file(full)) {
    outcome.outcome = AttachmentDeleteKind::failed;
    outcome.message = removed.message();
    return outcome;
  }
  outcome.outcome = AttachmentDeleteKind::deleted;
  return outcome;
}

// Truncates: 1'500'999'999 ns gives 1500 ms, and any time at or before the epoch gives 0.
std::int64_t unix_milliseconds(std::int64_t nanoseconds) { return nanoseconds <= 0 ? 0 : nanoseconds / 1'000'000; }

}  // namespace

Result<std::vector<AttachmentDeleteOutcome>> delete_unreferenced_attachments(const fs::path& vault_root,
                                                                             const std::vector<std::string>& paths) {
  // References are collected once before any path is handled, so a deletion earlier in the loop
  // never changes what counts as referenced.
  auto referenced = collect_attachment_references(vault_root);
  if (!referenced) return fail(std::move(referenced).error());
  std::vector<AttachmentDeleteOutcome> outcomes;
  outcomes.reserve(paths.size());
  // A Markdown file in an attachments folder is no note here, but the note
  // cache and the search index list every ".md" file: they are told of the
  // ones that went, even when a later path ends the call.
  std::vector<fs::path> markdown_deleted;
  const auto tell_caches = [&] { vault_changes::mark_vault_paths_changed(vault_root, markdown_deleted); };
  for (const std::string& requested : paths) {
    std::optional<AttachmentRequest> request = accepted_attachment_request(requested);
    if (!request) {
      tell_caches();
      // The error ends the whole call, but notes deleted for earlier paths have already been
      // reported.
      return fail(std::string(kOutsideAttachmentsKey));
    }
    // Built here only to test the extension of what was deleted; delete_one_attachment builds its
    // own path from the moved request.
    fs::path full = vault_root / "attachments";
    for (const auto& segment : request->segments) full /= segment;
    outcomes.push_back(delete_one_attachment(vault_root, *referenced, std::move(*request)));
    // Only actual deletions of ".md" files reach the caches; missing, referenced and failed
    // outcomes change nothing there.
    if (outcomes.back().outcome == AttachmentDeleteKind::deleted && paths::has_md_extension(full)) {
      markdown_deleted.push_back(std::move(full));
    }
  }
  tell_caches();
  return outcomes;
}

void sort_orphan_attachments(std::vector<OrphanAttachment>& orphans) {
  std::stable_sort(orphans.begin(), orphans.end(), [](const OrphanAttachment& a, const OrphanAttachment& b) {
    // Example: sizes 30 "b", 10 "a", 30 "a" sort as 30 "a", 30 "b", 10 "a".
    if (a.size_bytes != b.size_bytes) return a.size_bytes > b.size_bytes;
    return a.path < b.path;
  });
}

Result<OrphanScanReport> scan_orphan_attachment_files(const fs::path& vault_root,
                                                      std::optional<std::uint64_t> min_age_seconds,
                                                      std::chrono::system_clock::time_point now) {
  auto referenced = collect_attachment_references(vault_root);
  if (!referenced) return fail(std::move(referenced).error());
  // A minimum of 0 lists every unreferenced attachment not dated in the future.
  const std::uint64_t min_age = min_age_seconds.value_or(kDefaultOrphanMinAgeSeconds);
  const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();

  OrphanScanReport report;
  // One listing after the collection gives the attachments and the count
  // of notes.
  for (const VaultRegularFile& file : list_vault_regular_files(vault_root)) {
    // Counted before the reference filter, so every regular non-attachment ".md" file counts.
    if (file.is_note) ++report.notes_scanned;
    if (!file.is_attachment || referenced->count(text::unicode_lowercase(file.relative)) != 0) continue;
    // A file whose identity cannot be read, such as one removed since the listing, is skipped and
    // counted nowhere.
    const auto identity = file_identity(file.full);
    if (!identity) continue;
    const std::int64_t modified_ns = identity->mtime_ns;
    // A future time is counted as young rather than given a negative difference, which the
    // unsigned cast below would wrap.
    if (modified_ns > now_ns) {
      ++report.skipped_young;
      continue;
    }
    // Whole seconds, truncated: a file 86399.9 s old has age 86399 and is skipped under the
    // one-day default.
    const auto age_seconds = static_cast<std::uint64_t>((now_ns - modified_ns) / 1'000'000'000);
    if (age_seconds < min_age) {
      ++report.skipped_young;
      continue;
    }
    report.orphans.push_back(OrphanAttachment{file.relative, identity->size, unix_milliseconds(modified_ns)});
    // Sums only listed orphans, never the skipped young ones.
    report.bytes_total += identity->size;
  }
  sort_orphan_attachments(report.orphans);
  return report;
}

std::vector<std::string> collect_sweep_candidates(const fs::path& vault_root, const std::vector<fs::path>& note_paths) {
  // relative keeps the case on disk, key is its lowercased whole path for path references, name
  // its lowercased last segment for bare-name references.
  struct Known {
    std::string relative;
    std::string key;
    std::string name;
  };
  // One listing serves every note: the notes are read before any of them is
  // deleted, so the attachments do not change in between.
  std::vector<Known> attachments;
  // The listing is taken on the first note that has any reference, so a batch of notes without
  // attachments never walks the vault.
  bool listed = false;
  std::vector<std::string> candidates;
  for (const fs::path& note : note_paths) {
    const std::optional<std::string> note_text = read_note_text(note);
    if (!note_text) {
      log::warn(kAttachmentGcTarget, "attachment sweep skipped a note it could not read: {}", kUnreadableNoteKey);
      continue;
    }
    const AttachmentRefs refs = extract_attachment_refs(vault_root, note, *note_text);
    if (refs.paths.empty() && refs.names.empty()) continue;
    if (!listed) {
      for (AttachmentFile& file : list_attachment_files(vault_root)) {
        // With no slash, npos + 1 wraps to 0 and the whole relative text becomes the name.
        const std::size_t slash = file.relative.rfind('/');
        Known known{file.relative, text::unicode_lowercase(file.relative),
                    text::unicode_lowercase(std::string_view(file.relative).substr(slash + 1))};
        attachments.push_back(std::move(known));
      }
      listed = true;
    }
    for (const Known& attachment : attachments) {
      // A bare name matches in every attachments folder, so a bare "a.png" makes every "a.png" a
      // candidate.
      if (refs.paths.count(attachment.key) != 0 || refs.names.count(attachment.name) != 0) {
        candidates.push_back(attachment.relative);
      }
    }
  }
  std::sort(candidates.begin(), candidates.end());
  // Several notes naming one attachment give a single candidate; sorting comes first because
  // unique drops only adjacent repeats.
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

std::vector<fs::path> folder_note_files(const fs::path& folder) {
  std::vector<fs::path> notes;
  // Links are not followed and dot folders are entered, so notes inside hidden folders are
  // included.
  for (std::string& full : brelto::vault::vault_file_paths(folder, brelto::vault::WalkLinks::ignore,
                                                           brelto::vault::WalkDotEntries::enter)) {
    fs::path path(std::move(full));
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::regular || error) continue;
    if (has_note_extension(path.filename().native())) notes.push_back(std::move(path));
  }
  return notes;
}

Result<AttachmentSweepOutcome> sweep_candidate_attachments(const fs::path& vault_root,
                                                           const std::vector<std::string>& candidates) {
  AttachmentSweepOutcome outcome;
  // An empty list gives all-zero counts without collecting references.
  if (candidates.empty()) return outcome;
  auto referenced = collect_attachment_references(vault_root);
  if (!referenced) {
    log::warn(kAttachmentGcTarget, "attachment sweep scan failed: {}", referenced.error());
    outcome.stranded = candidates.size();
    return outcome;
  }
  std::vector<std::string> unreferenced;
  for (const std::string& candidate : candidates) {
    // A candidate still referenced is counted in none of the fields, so the counts may add up to
    // fewer than the candidates.
    if (referenced->count(text::unicode_lowercase(candidate)) != 0) continue;
    // The deletion takes only the root's attachments folder, and would
    // refuse the whole list for one path elsewhere after the notes are
    // already gone: such a candidate stays where it is.
    const std::optional<AttachmentRequest> request = accepted_attachment_request(candidate);
    // Comparing the normalised text also keeps any candidate that trimming or reading "\" as "/"
    // would change, so the deletion acts only on the exact listed text.
    if (!request || request->path != candidate) {
      ++outcome.kept;
      continue;
    }
    unreferenced.push_back(candidate);
  }
  if (unreferenced.empty()) return outcome;

  // Every path was accepted above, so an error here can only come from collecting the references
  // again inside the deletion.
  auto deleted = delete_unreferenced_attachments(vault_root, unreferenced);
  if (!deleted) return fail(std::move(deleted).error());
  for (const AttachmentDeleteOutcome& one : *deleted) {
    switch (one.outcome) {
      case AttachmentDeleteKind::deleted:
      // Already gone counts as deleted, since the end state is the same.
      case AttachmentDeleteKind::missing:
        ++outcome.deleted;
        break;
      // Referenced here means a note came to refer to it between the two collections.
      case AttachmentDeleteKind::referenced:
        ++outcome.kept;
        break;
      case AttachmentDeleteKind::failed:
        ++outcome.failed;
        break;
    }
  }
  return outcome;
}

}  // namespace brelto::attachments
