#include "renames/rename_transaction.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/uuid.hpp"
#include "paths/path_forms.hpp"
#include "renames/transaction_record.hpp"
#include "text/utf8.hpp"

namespace brelto::renames {
namespace {

namespace fs = std::filesystem;

// How many names a staging draws before it gives up on a folder full of
// them.
constexpr unsigned kStagedNameAttempts = 65536;
constexpr std::size_t kStagedNameLetters = 6;

std::string txn_text(const fs::path& path) { return paths::path_to_text(path); }

// ".tmp" and six letters or digits.
std::string random_staged_name() { return ".tmp" + random_letters_and_digits(kStagedNameLetters); }

void remove_txn_file(const fs::path& path) {
  if (path.empty()) return;
  std::error_code ignored;
  fs::remove(path, ignored);
}

bool txn_entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Whether another file already stands at `target` (a link counts), so the
// final move could only fail. Asked before the record is written: a record
// naming a taken target, left by a kill before the roll-back, would make
// the next recovery take that other file for the completed rename and drop
// the backup, which is the note. The note's own file under another
// spelling (letter case on a folder that ignores it) is not "another".
bool taken_by_another_file(const fs::path& target, const fs::path& source) {
  if (!txn_entry_exists(target)) return false;
  std::error_code error;
  return !fs::equivalent(target, source, error) || error;
}

Status write_transaction_record(const fs::path& record_path, const RenameTransaction& record) {
  InPlaceOptions options;
  options.sync = false;
  auto written = write_file_in_place(record_path, encode_rename_transaction(record), options);
  if (!written) {
    return fail(
        fmt::format("Failed to write rename transaction {}: {}", txn_text(record_path), written.error().code.message()));
  }
  return {};
}

}  // namespace

RenameTxnDir::RenameTxnDir(RenameTxnDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

RenameTxnDir::~RenameTxnDir() {
  if (!path_.empty()) release_rename_txn_dir(path_);
}

Result<RenameTxnDir> rename_txn_dir(const fs::path& vault_root) {
  fs::path folder = vault_root / kRenameTxnFolder;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return fail(fmt::format("Failed to create rename transaction dir {}: {}", txn_text(folder), error.message()));
  }
  return RenameTxnDir(std::move(folder));
}

void release_rename_txn_dir(const fs::path& txn_dir) {
  // rmdir and nothing else: only an empty folder goes, and never a file
  // that happens to bear the name.
  if (!txn_dir.empty()) (void)::rmdir(txn_dir.c_str());
}

Result<RenameTransactionHandle> prepare_rename_transaction(const fs::path& txn_dir, std::string_view old_path,
                                                           const fs::path& source_path) {
  const std::string backup_id = random_uuid_v4();
  std::string record_id = random_uuid_v4();
  while (record_id == backup_id) record_id = random_uuid_v4();
  RenameTransactionHandle handle;
  handle.txn_dir = txn_dir;
  handle.backup_path = txn_dir / (backup_id + ".bak");
  handle.record_path = txn_dir / (record_id + ".json");
  handle.old_path = std::string(old_path);
  handle.source_path = source_path;
  return handle;
}

StagedFile::StagedFile(StagedFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
  remove_txn_file(path_);
  path_.clear();
}

bool is_staged_file_name(std::string_view name) {
  if (name.size() != 4 + kStagedNameLetters || name.substr(0, 4) != ".tmp") return false;
  for (char c : name.substr(4)) {
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

Result<StagedFile> stage_rename_file(const fs::path& folder, std::string_view content) {
  for (unsigned attempt = 0; attempt < kStagedNameAttempts; ++attempt) {
    fs::path path = folder / random_staged_name();
    // Written and flushed in one call; a failed write or flush removes the
    // new file again.
    auto created = create_new_file(path, content);
    if (created) return StagedFile(std::move(path));
    const FileError& error = created.error();
    const std::string cause = error.code.message();
    switch (error.step) {
      case FileStep::Open:
        if (error.code == std::errc::file_exists || error.code == std::errc::address_in_use) continue;
        return fail("Failed to create staged rename file: " + cause);
      case FileStep::Sync:
        return fail("Failed to sync staged rename file: " + cause);
      default:
        return fail("Failed to write staged rename file: " + cause);
    }
  }
  return fail("Failed to create staged rename file: too many temporary files exist");
}

Status write_rename_transaction(const RenameTransactionHandle& handle, const fs::path& target) {
  const RenameTransaction record{handle.old_path, txn_text(target), txn_text(handle.backup_path)};
  if (auto written = write_transaction_record(handle.record_path, record); !written) return written;
  if (auto moved = rename_file(handle.source_path, handle.backup_path)) {
    return fail(fmt::format("Failed to move {} into rename backup {}: {}", txn_text(handle.source_path),
                            txn_text(handle.backup_path), moved.message()));
  }
  return {};
}

CommittedRename::CommittedRename(fs::path new_path, fs::path record_path, fs::path backup_path, fs::path txn_dir)
    : new_path_(std::move(new_path)),
      record_path_(std::move(record_path)),
      backup_path_(std::move(backup_path)),
      txn_dir_(std::move(txn_dir)) {}

CommittedRename::CommittedRename(CommittedRename&& other) noexcept
    : new_path_(std::move(other.new_path_)),
      record_path_(std::move(other.record_path_)),
      backup_path_(std::move(other.backup_path_)),
      txn_dir_(std::move(other.txn_dir_)),
      released_(std::exchange(other.released_, true)) {}

CommittedRename::~CommittedRename() {
  if (!released_) release_committed_rename(*this);
}

CommittedRename into_committed_rename(const RenameTransactionHandle& handle, const fs::path& final_path) {
  return CommittedRename(final_path, handle.record_path, handle.backup_path, handle.txn_dir);
}

void release_committed_rename(const CommittedRename& committed) {
  // The backup before the record: a record without its backup is dropped
  // by the next recovery, a backup without its record would stay for good.
  remove_txn_file(committed.backup_path());
  remove_txn_file(committed.record_path());
  release_rename_txn_dir(committed.txn_dir());
}

Status roll_back_rename_transaction(const RenameTransactionHandle& handle) {
  // After a failed final move the record still names the target, which may
  // be another note that stood there first. Should the restore below fail
  // too, a recovery would take that note for the completed rename and drop
  // the backup; a record whose new path is the old one makes it put the
  // note back instead.
  (void)write_transaction_record(handle.record_path,
                     RenameTransaction{handle.old_path, handle.old_path, txn_text(handle.backup_path)});
  if (txn_entry_exists(handle.backup_path)) {
    std::error_code ignored;
    if (handle.source_path.has_parent_path()) fs::create_directories(handle.source_path.parent_path(), ignored);
    if (auto restored = rename_file(handle.backup_path, handle.source_path)) {
      return fail(fmt::format("Failed to restore {} from {}: {}", txn_text(handle.source_path),
                              txn_text(handle.backup_path), restored.message()));
    }
  }
  remove_txn_file(handle.record_path);
  release_rename_txn_dir(handle.txn_dir);
  return {};
}

Result<CommittedRename> commit_staged_rename(const RenameTransactionHandle& handle, StagedFile staged,
                                             const fs::path& target) {
  if (taken_by_another_file(target, handle.source_path)) {
    staged.discard();
    release_rename_txn_dir(handle.txn_dir);
    return fail("A note with that name already exists");
  }
  if (auto recorded = write_rename_transaction(handle, target); !recorded) {
    staged.discard();
    return tl::unexpected(recorded.error());
  }
  auto moved = move_without_replacing(staged.path(), target);
  if (moved) {
    staged.release();
    return into_committed_rename(handle, target);
  }
  auto rolled_back = roll_back_rename_transaction(handle);
  staged.discard();
  if (!rolled_back) return tl::unexpected(rolled_back.error());
  if (moved.error() == std::errc::file_exists) return fail("A note with that name already exists");
  return fail(fmt::format("Failed to rename {} to {}: {}", handle.old_path, txn_text(target), moved.error().message()));
}

Result<CommittedRename> commit_staged_rename_unique(const RenameTransactionHandle& handle, StagedFile staged,
                                                    std::string_view file_name, const fs::path& folder) {
  for (unsigned long long n = 1;; ++n) {
    const fs::path candidate = folder / numbered_file_name(file_name, n);
    if (taken_by_another_file(candidate, handle.source_path)) continue;
    if (auto recorded = write_rename_transaction(handle, candidate); !recorded) {
      staged.discard();
      return tl::unexpected(recorded.error());
    }
    auto moved = move_without_replacing(staged.path(), candidate);
    if (moved) {
      staged.release();
      return into_committed_rename(handle, candidate);
    }
    auto rolled_back = roll_back_rename_transaction(handle);
    if (!rolled_back) {
      staged.discard();
      return tl::unexpected(rolled_back.error());
    }
    if (moved.error() == std::errc::file_exists) continue;
    staged.discard();
    return fail(fmt::format("Failed to create {}: {}", txn_text(candidate), moved.error().message()));
  }
}

std::string numbered_file_name(std::string_view file_name, unsigned long long n) {
  if (n <= 1) return std::string(file_name);
  std::string_view stem = file_name;
  std::string_view ext;
  const std::size_t dot = file_name.rfind('.');
  if (dot != std::string_view::npos && dot != 0 && file_name != "..") {
    stem = file_name.substr(0, dot);
    ext = file_name.substr(dot);
  }
  return fmt::format("{}_{}{}", text::utf8_lossy(stem), n, text::utf8_lossy(ext));
}

}  // namespace brelto::renames
