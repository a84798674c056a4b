#pragma once
// One lock per vault that every rename transaction and every recovery of
// the vault's `.brelto-rename-txn` folder hold, so a recovery can never roll
// back a rename that is still at work (its note sits in the backup then)
// and two renames of one vault never interleave their records.
//
// The vault is known by its canonical path, so two spellings of one folder
// share a lock. Within the process a mutex per vault; across processes (a
// window of its own for one vault) an `flock` on the vault folder, where
// the file system has them.

#include <filesystem>
#include <memory>
#include <optional>

namespace brelto::renames {

class VaultRenameLock {
 public:
  VaultRenameLock(VaultRenameLock&&) noexcept;
  VaultRenameLock& operator=(VaultRenameLock&&) noexcept;
  ~VaultRenameLock();

  struct Held;

 private:
  friend VaultRenameLock lock_vault_renames(const std::filesystem::path& vault_root);
  friend std::optional<VaultRenameLock> try_lock_vault_renames(const std::filesystem::path& vault_root);
  explicit VaultRenameLock(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

// Waits until no other rename or recovery of the vault holds the lock.
VaultRenameLock lock_vault_renames(const std::filesystem::path& vault_root);

// The lock at once, or none while another rename or recovery of the vault
// holds it.
std::optional<VaultRenameLock> try_lock_vault_renames(const std::filesystem::path& vault_root);

}  // namespace brelto::renames
