#pragma once
// Settling the rename transactions an interrupted rename left in a vault's
// `.brelto-rename-txn` folder: a rename whose new path exists is completed
// (backup and record removed), one whose note is only in the backup is
// rolled back (the backup moved to the old path), and every other record
// is dropped. A rename is never replayed.
//
// Records are checked on canonical paths first: one whose old or new path
// is not an absolute path below the vault root (the root itself and the
// transaction folder do not count), or whose backup does not lie below the
// transaction folder (a record that came in by sync or clone), is deleted
// and never acted on. A transaction folder that is a link is not walked.
// Staged files that no open rename owns are removed too: the recovery runs
// under the vault's rename lock, so no rename is at work.

#include <filesystem>

#include "base/result.hpp"

namespace brelto::renames {

class VaultRenameLock;

// Takes the vault's rename lock (waiting for a rename at work) and settles
// every record. A missing folder is no error. "Failed to read rename
// transaction dir {}: {}", "Failed to read rename transaction entry: {}",
// "Failed to recover {} from {}: {}" (old path, backup, cause; that record
// and every later one stay). The folder is removed when it ends up empty.
Status recover_rename_transactions(const std::filesystem::path& vault_root);

// The same under the lock the caller already holds (a rename, before its
// own transaction).
Status recover_rename_transactions(const std::filesystem::path& vault_root, const VaultRenameLock& held);

// For the vault scan: the same, but success at once while a rename of the
// vault holds the lock (it settles the records itself, and waiting would
// hold up the listing). One stat when there is no transaction folder.
Status recover_rename_transactions_unless_busy(const std::filesystem::path& vault_root);

}  // namespace brelto::renames
