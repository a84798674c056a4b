#include "renames/rename_recovery.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/path_compare.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "renames/rename_transaction.hpp"
#include "renames/transaction_record.hpp"
#include "renames/vault_rename_lock.hpp"
#include "text/utf8.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::renames {
namespace {

namespace fs = std::filesystem;

// A record holds three paths; anything far larger is not one of ours.
constexpr std::size_t kRecordSizeLimit = 1 << 20;

// The canonical form of a folder that exists, else its lexically normal
// absolute form.
fs::path resolved_folder_form(const fs::path& folder) {
  std::error_code error;
  fs::path canonical = fs::canonical(folder, error);
  if (!error) return canonical;
  fs::path absolute = fs::absolute(folder, error);
  return (error ? folder : absolute).lexically_normal();
}

// The record's paths checked on their resolved forms: the note's two paths
// below the vault root (not the root itself and not in the transaction
// folder, where a "new path" could name the backup), the backup below the
// transaction folder. A record that fails any of this came from elsewhere
// (a sync, a clone, a hand) and is never acted on.
bool record_stays_in_place(const RenameTransaction& record, const fs::path& vault, const fs::path& txn_dir) {
  const auto resolved = [](const std::string& text, fs::path& out) {
    const fs::path path(text);
    if (text.empty() || paths::has_nul(path) || !path.is_absolute()) return false;
    std::error_code error;
    out = fs::weakly_canonical(path, error);
    return !error;
  };
  const auto strictly_inside = [](const fs::path& path, const fs::path& root) {
    return path_inside(path, root) && !same_path(path, root);
  };
  fs::path old_path, new_path, backup_path;
  if (!resolved(record.old_path, old_path) || !resolved(record.new_path, new_path) ||
      !resolved(record.backup_path, backup_path)) {
    return false;
  }
  for (const fs::path* note : {&old_path, &new_path}) {
    if (!strictly_inside(*note, vault) || path_inside(*note, txn_dir)) return false;
  }
  return strictly_inside(backup_path, txn_dir);
}

// Something stands at the path (a link counts as what it names: a dangling
// one is no file).
bool note_file_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::status(path, error));
}

bool backup_present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

void drop_txn_entry(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The record at `file` when it is a regular file holding one valid record
// in UTF-8; none for anything else (a folder, a link, a partial write).
std::optional<RenameTransaction> read_txn_record(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return std::nullopt;
  ReadOptions options;
  options.non_blocking = true;
  options.regular_only = true;
  options.at_most = kRecordSizeLimit + 1;
  auto bytes = read_file(file, options);
  if (!bytes || bytes->size() > kRecordSizeLimit || !text::is_utf8(*bytes)) return std::nullopt;
  auto record = parse_rename_transaction(*bytes);
  if (!record) return std::nullopt;
  return std::move(*record);
}

// One record by the first row that fits: no backup, drop the record; the
// note at its new path (the rename completed) or a file at its old path,
// drop the backup and the record; neither, move the backup back to the old
// path (and tell the caches it is back). Only that move can fail.
Status settle_record(const fs::path& vault_root, const fs::path& record_file, const RenameTransaction& record) {
  const fs::path backup(record.backup_path);
  const fs::path old_path(record.old_path);
  if (!backup_present(backup)) {
    drop_txn_entry(record_file);
    return {};
  }
  if (note_file_exists(fs::path(record.new_path)) || note_file_exists(old_path)) {
    drop_txn_entry(backup);
    drop_txn_entry(record_file);
    return {};
  }
  std::error_code ignored;
  fs::create_directories(old_path.parent_path(), ignored);
  if (auto moved = rename_file(backup, old_path)) {
    return fail(fmt::format("Failed to recover {} from {}: {}", record.old_path, record.backup_path, moved.message()));
  }
  drop_txn_entry(record_file);
  vault_changes::mark_vault_paths_changed(vault_root, std::vector<fs::path>{old_path});
  return {};
}

Status settle_rename_records(const fs::path& vault_root) {
  const fs::path txn_dir = vault_root / kRenameTxnFolder;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(txn_dir, error);
  if (!fs::exists(status)) return {};
  // Never walked through a link: its staged files and records would be
  // another folder's.
  if (fs::is_symlink(status)) {
    return fail(
        fmt::format("Failed to read rename transaction dir {}: {}", paths::path_to_text(txn_dir), errno_text(ELOOP)));
  }
  fs::directory_iterator entries(txn_dir, error);
  if (error) {
    return fail(
        fmt::format("Failed to read rename transaction dir {}: {}", paths::path_to_text(txn_dir), error.message()));
  }
  const fs::path vault = resolved_folder_form(vault_root);
  const fs::path txn = resolved_folder_form(txn_dir);
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const fs::path file = entries->path();
    const std::string name = file.filename().string();
    if (is_staged_file_name(name)) {
      // A staged file outlives its rename only when that rename was killed:
      // no rename of the vault is at work while this runs.
      if (fs::is_regular_file(fs::symlink_status(file, error))) drop_txn_entry(file);
      error.clear();
      continue;
    }
    if (paths::file_name_extension(name) != std::string_view{"json"}) continue;
    const auto record = read_txn_record(file);
    if (!record || !record_stays_in_place(*record, vault, txn)) {
      drop_txn_entry(file);
      continue;
    }
    if (auto settled = settle_record(vault_root, file, *record); !settled) return settled;
  }
  if (error) return fail(fmt::format("Failed to read rename transaction entry: {}", error.message()));
  release_rename_txn_dir(txn_dir);
  return {};
}

}  // namespace

Status recover_rename_transactions(const fs::path& vault_root) {
  const VaultRenameLock lock = lock_vault_renames(vault_root);
  return settle_rename_records(vault_root);
}

Status recover_rename_transactions(const fs::path& vault_root, const VaultRenameLock& /*held*/) {
  return settle_rename_records(vault_root);
}

Status recover_rename_transactions_unless_busy(const fs::path& vault_root) {
  struct stat info {};
  const fs::path txn_dir = vault_root / kRenameTxnFolder;
  if (::lstat(txn_dir.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
  const auto lock = try_lock_vault_renames(vault_root);
  if (!lock) return {};
  return settle_rename_records(vault_root);
}

}  // namespace brelto::renames
