#pragma once
// The journalled rename of one note. Its new content is staged in a file of
// its own in the vault's `.brelto-rename-txn` folder and flushed; a record
// (`RenameTransaction`, `transaction_record.hpp`) names the old path, the new
// path and a backup; the old file is moved to the backup; only then is the
// staged file moved to the new path, never replacing what stands there. The
// record and the backup stay until the rename's follow-up work (its link
// rewrites) is done, so a crash at any step leaves what
// `recover_rename_transactions` needs to complete the rename or put the note
// back.
//
// Every step runs under the vault's rename lock, taken by the caller
// (`vault_rename_lock.hpp`). Files go through the one file layer.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::renames {

// The transaction folder's name, directly in the vault root.
inline constexpr std::string_view kRenameTxnFolder = ".brelto-rename-txn";

// The vault's transaction folder, held by one rename. Letting go of it
// removes the folder when it is empty (errors ignored).
class RenameTxnDir {
 public:
  explicit RenameTxnDir(std::filesystem::path path) : path_(std::move(path)) {}
  RenameTxnDir(RenameTxnDir&& other) noexcept;
  RenameTxnDir& operator=(RenameTxnDir&&) = delete;
  RenameTxnDir(const RenameTxnDir&) = delete;
  ~RenameTxnDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Creates `.brelto-rename-txn` in the vault root with any missing parents.
// "Failed to create rename transaction dir {}: {}" (folder, cause).
Result<RenameTxnDir> rename_txn_dir(const std::filesystem::path& vault_root);

// Removes the folder when it is empty; every error is ignored.
void release_rename_txn_dir(const std::filesystem::path& txn_dir);

// The names of one transaction; building it touches no file.
struct RenameTransactionHandle {
  std::filesystem::path txn_dir;
  // `<uuid>.bak` in the folder: where the old file is moved.
  std::filesystem::path backup_path;
  // `<another uuid>.json` in the folder: the record.
  std::filesystem::path record_path;
  // The record's `old_path`, the note's path as the rename was given it.
  std::string old_path;
  // The file moved into the backup (every caller passes the note's path).
  std::filesystem::path source_path;
};

// Draws two different random version-4 UUIDs for the backup and the
// record. The draw itself does not fail (the kernel's source, else the
// device draw), so neither does this today; "Failed to name rename
// transaction files: {}" is the text should it ever.
Result<RenameTransactionHandle> prepare_rename_transaction(const std::filesystem::path& txn_dir,
                                                           std::string_view old_path,
                                                           const std::filesystem::path& source_path);

// A staged file: `.tmp` and six random ASCII letters or digits in the
// transaction folder, holding the note's complete new bytes, flushed. A
// staged file dropped without being moved into place is removed.
class StagedFile {
 public:
  explicit StagedFile(std::filesystem::path path) : path_(std::move(path)) {}
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  ~StagedFile();

  const std::filesystem::path& path() const { return path_; }
  // Removes the file now (errors ignored).
  void discard();
  // After the file was moved into place: nothing is left to remove.
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

// Whether `name` is one a staged file is given: ".tmp" and exactly six ASCII
// letters or digits.
bool is_staged_file_name(std::string_view name);

// Creates the staged file exclusively (a taken name draws another; after
// 65536 names "too many temporary files exist"), writes `content` and
// flushes it. "Failed to create staged rename file: {}", "Failed to write
// staged rename file: {}", "Failed to sync staged rename file: {}" (cause);
// after a failed write or flush no file is left.
Result<StagedFile> stage_rename_file(const std::filesystem::path& folder, std::string_view content);

// Writes the record {old_path, new_path: `target`, backup_path} compactly
// over the record file (not flushed), then moves the source to the backup,
// replacing a file of that name. "Failed to serialize rename transaction:
// {}", "Failed to write rename transaction {}: {}" (record, cause; nothing
// moved), "Failed to move {} into rename backup {}: {}" (source, backup,
// cause; the record stays for the next recovery).
Status write_rename_transaction(const RenameTransactionHandle& handle, const std::filesystem::path& target);

// A rename whose staged file stands at its final path, with its record and
// backup still on disk. Letting go of it is the last step of the rename:
// the backup, then the record, then the folder when empty are removed, every
// error ignored (`release_committed_rename`).
class CommittedRename {
 public:
  CommittedRename(std::filesystem::path new_path, std::filesystem::path record_path,
                  std::filesystem::path backup_path, std::filesystem::path txn_dir);
  CommittedRename(CommittedRename&& other) noexcept;
  CommittedRename& operator=(CommittedRename&&) = delete;
  CommittedRename(const CommittedRename&) = delete;
  ~CommittedRename();

  const std::filesystem::path& new_path() const { return new_path_; }
  const std::filesystem::path& record_path() const { return record_path_; }
  const std::filesystem::path& backup_path() const { return backup_path_; }
  const std::filesystem::path& txn_dir() const { return txn_dir_; }

 private:
  std::filesystem::path new_path_;
  std::filesystem::path record_path_;
  std::filesystem::path backup_path_;
  std::filesystem::path txn_dir_;
  bool released_ = false;
};

// Copies of the handle's paths with the final path; touches no file.
CommittedRename into_committed_rename(const RenameTransactionHandle& handle, const std::filesystem::path& final_path);

// Removes the backup, then the record, then the folder when empty; errors
// ignored. What a CommittedRename does when it goes.
void release_committed_rename(const CommittedRename& committed);

// After a failed final move: the record is first rewritten to say that the
// note stays at its old path (so a recovery after a failed restore puts the
// note back instead of taking the target, which may be another note, for a
// completed rename); then the backup, when it exists, goes back to the
// source path (its folder created if missing), replacing what is there:
// "Failed to restore {} from {}: {}" (source, backup, cause), record and
// backup kept for recovery. Then the record and the folder when empty are
// removed, errors ignored.
Status roll_back_rename_transaction(const RenameTransactionHandle& handle);

// Records the transaction for `target`, then moves the staged file there
// without replacing anything. On success the CommittedRename at `target`.
// A target another file already holds is refused ("A note with that name
// already exists") before anything is recorded or moved.
// An error of the record step is returned as it is. A failed move rolls
// back; a failed roll-back's error is returned, else "A note with that name
// already exists" when the target was taken, else "Failed to rename {} to
// {}: {}" (old path text, target, cause). The staged file is removed after
// every failure.
Result<CommittedRename> commit_staged_rename(const RenameTransactionHandle& handle, StagedFile staged,
                                             const std::filesystem::path& target);

// `commit_staged_rename` to the first free name in `folder`: `file_name`,
// then "{stem}_{n}{ext}" for n = 2, 3, ... without bound (ext is the text
// from the last "." of the name, empty when the name has none, when its
// only "." is its first character, or for ".."). A candidate another file
// holds is passed over before anything is recorded; one taken between that
// look and the move rolls back and tries the next one with the same staged
// file. Any other move failure rolls back and returns "Failed to create
// {}: {}" (candidate, cause), or the roll-back's error when that fails.
Result<CommittedRename> commit_staged_rename_unique(const RenameTransactionHandle& handle, StagedFile staged,
                                                    std::string_view file_name, const std::filesystem::path& folder);

// The candidate names of commit_staged_rename_unique: `n` of 1 is the name
// itself.
std::string numbered_file_name(std::string_view file_name, unsigned long long n);

}  // namespace brelto::renames
