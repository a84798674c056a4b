#include "renames/vault_rename_lock.hpp"

#include <fcntl.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "base/atomic_file.hpp"

namespace brelto::renames {
namespace {

namespace fs = std::filesystem;

// One slot per vault, alive while someone holds or waits for it. A held
// flag under the table's mutex rather than a mutex per vault: the lock may
// be moved to, and let go on, another thread than the one that took it.
class VaultLockTable {
  struct Slot {
    bool held = false;
    int users = 0;
    std::condition_variable freed;
  };

 public:
  // Waits until the slot of `key` is free and takes it.
  void take(const std::string& key) {
    std::unique_lock lock(mutex_);
    auto& slot = enter(key);
    slot.freed.wait(lock, [&] { return !slot.held; });
    slot.held = true;
  }

  // Takes the slot when it is free; false, and nothing changed, when not.
  bool try_take(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto& slot = enter(key);
    if (slot.held) {
      leave(key);
      return false;
    }
    slot.held = true;
    return true;
  }

  void give_back(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = slots_.find(key);
    if (found == slots_.end()) return;
    found->second->held = false;
    found->second->freed.notify_one();
    leave(key);
  }

 private:
  Slot& enter(const std::string& key) {
    auto& slot = slots_[key];
    if (!slot) slot = std::make_unique<Slot>();
    ++slot->users;
    return *slot;
  }

  void leave(const std::string& key) {
    auto found = slots_.find(key);
    if (found != slots_.end() && --found->second->users == 0) slots_.erase(found);
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<Slot>> slots_;
};

VaultLockTable& vault_lock_table() {
  static VaultLockTable table;
  return table;
}

// The vault's canonical path, so every spelling of one folder (links,
// "..", a trailing separator) finds the same slot; the lexically normal
// absolute path when the folder cannot be resolved.
fs::path vault_lock_key(const fs::path& vault_root) {
  std::error_code error;
  fs::path canonical = fs::canonical(vault_root, error);
  if (!error) return canonical;
  fs::path absolute = fs::absolute(vault_root, error);
  if (error) absolute = vault_root;
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();
  }
  return absolute;
}

// The folder opened for its flock: without close-on-exec a child process
// (git) would keep the lock after this process let go of it. None when the
// folder cannot be opened; the in-process slot alone guards then.
FileDescriptor open_vault_folder(const fs::path& folder) {
  return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

struct VaultRenameLock::Held {
  std::string key;
  FileDescriptor folder;
  Held(std::string key_text, FileDescriptor descriptor) : key(std::move(key_text)), folder(std::move(descriptor)) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // The flock goes first (closing the folder lets go of it), then the slot.
  ~Held() {
    (void)folder.close();
    vault_lock_table().give_back(key);
  }
};

VaultRenameLock::VaultRenameLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
VaultRenameLock::VaultRenameLock(VaultRenameLock&&) noexcept = default;
VaultRenameLock& VaultRenameLock::operator=(VaultRenameLock&&) noexcept = default;
VaultRenameLock::~VaultRenameLock() = default;

VaultRenameLock lock_vault_renames(const fs::path& vault_root) {
  const fs::path key = vault_lock_key(vault_root);
  vault_lock_table().take(key.native());
  FileDescriptor folder = open_vault_folder(key);
  // Any error but "held elsewhere" (which a waiting lock never reports)
  // means the file system has no flock: the slot alone guards.
  if (folder.is_open() && lock_file(folder.get(), true) != 0) (void)folder.close();
  return VaultRenameLock(std::make_unique<VaultRenameLock::Held>(key.native(), std::move(folder)));
}

std::optional<VaultRenameLock> try_lock_vault_renames(const fs::path& vault_root) {
  const fs::path key = vault_lock_key(vault_root);
  if (!vault_lock_table().try_take(key.native())) return std::nullopt;
  FileDescriptor folder = open_vault_folder(key);
  if (folder.is_open()) {
    const int locked = lock_file(folder.get(), false);
    if (locked == EWOULDBLOCK) {
      (void)folder.close();
      vault_lock_table().give_back(key.native());
      return std::nullopt;
    }
    if (locked != 0) (void)folder.close();
  }
  return VaultRenameLock(std::make_unique<VaultRenameLock::Held>(key.native(), std::move(folder)));
}

}  // namespace brelto::renames
