// The per-vault rename lock: between threads, between spellings of one
// vault, between processes, and how the recoveries wait for it or not.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "renames/rename_recovery.hpp"
#include "renames/vault_rename_lock.hpp"
#include "transaction_test_support.hpp"

namespace brelto::renames::txn_testing {
namespace {

using namespace std::chrono_literals;

// Takes the lock on a thread of its own and keeps it until `release` is set.
class LockHolder {
 public:
  explicit LockHolder(fs::path vault)
      : thread_([this, vault = std::move(vault)] {
          auto lock = lock_vault_renames(vault);
          taken_.set_value();
          release_.get_future().wait();
        }) {
    taken_.get_future().wait();
  }
  ~LockHolder() { let_go(); }
  void let_go() {
    if (!thread_.joinable()) return;
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> taken_;
  std::promise<void> release_;
  std::thread thread_;
};

TEST(VaultRenameLock, ASecondTakerWaitsOrIsTurnedAway) {
  TxnVault v;
  std::optional<LockHolder> holder(std::in_place, v.vault);
  EXPECT_FALSE(try_lock_vault_renames(v.vault));

  std::atomic<bool> got{false};
  std::thread waiter([&] {
    auto lock = lock_vault_renames(v.vault);
    got = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(got);
  holder.reset();
  waiter.join();
  EXPECT_TRUE(got);

  auto lock = try_lock_vault_renames(v.vault);
  ASSERT_TRUE(lock);
  // A moved lock is still one lock; letting go of it frees the vault.
  std::optional<VaultRenameLock> moved(std::move(*lock));
  lock.reset();
  EXPECT_FALSE(try_lock_vault_renames(v.vault));
  moved.reset();
  EXPECT_TRUE(try_lock_vault_renames(v.vault));
}

TEST(VaultRenameLock, SpellingsOfOneVaultShareItAndOtherVaultsDoNot) {
  TxnVault v;
  fs::create_directories(v.vault / "sub");
  const fs::path link = v.root / "vault-link";
  fs::create_directory_symlink(v.vault, link);
  fs::create_directories(v.root / "other");
  LockHolder holder(v.vault);
  for (const fs::path& spelling :
       {link, v.vault / "", v.vault / ".", v.vault / "sub" / "..", link / "sub" / ".."}) {
    EXPECT_FALSE(try_lock_vault_renames(spelling)) << spelling;
  }
  EXPECT_TRUE(try_lock_vault_renames(v.root / "other"));
  EXPECT_TRUE(try_lock_vault_renames(v.vault / "sub"));
}

TEST(VaultRenameLock, AFolderThatDoesNotExistStillLocksWithinTheProcess) {
  TxnVault v;
  const fs::path missing = v.root / "missing";
  auto lock = try_lock_vault_renames(missing);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(try_lock_vault_renames(missing / "."));
  EXPECT_FALSE(present(missing));
}

// Another process holding the vault's lock turns this one away.
TEST(VaultRenameLock, AnotherProcessHoldsItThroughTheFolder) {
  TxnVault v;
  int ready[2];
  int finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(finish[1]);
    auto lock = try_lock_vault_renames(v.vault);
    const char ok = lock ? '1' : '0';
    (void)::write(ready[1], &ok, 1);
    char done;
    (void)::read(finish[0], &done, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(finish[0]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, '1');
  EXPECT_FALSE(try_lock_vault_renames(v.vault));
  ::close(finish[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  EXPECT_TRUE(try_lock_vault_renames(v.vault));
}

TEST(VaultRenameLock, TheScanRecoveryPassesABusyVaultAndTheRenameRecoveryWaits) {
  TxnVault v;
  const fs::path record = v.put_record("r", v.vault / "note.md", v.vault / "new.md", v.txn / "b.bak");
  std::optional<LockHolder> holder(std::in_place, v.vault);
  EXPECT_TRUE(recover_rename_transactions_unless_busy(v.vault));
  EXPECT_TRUE(present(record));

  auto waiting = std::async(std::launch::async, [&] { return recover_rename_transactions(v.vault); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  EXPECT_TRUE(present(record));
  holder.reset();
  EXPECT_TRUE(waiting.get());
  EXPECT_FALSE(present(v.txn));

  // Under a lock the caller holds, the recovery runs at once.
  v.put_record("r", v.vault / "note.md", v.vault / "new.md", v.txn / "b.bak");
  auto lock = lock_vault_renames(v.vault);
  EXPECT_TRUE(recover_rename_transactions(v.vault, lock));
  EXPECT_FALSE(present(v.txn));
  // The scan's recovery of a free vault settles too.
  lock = lock_vault_renames(v.root.path());  // lets go of the vault's lock
  v.put_record("r", v.vault / "note.md", v.vault / "new.md", v.txn / "b.bak");
  EXPECT_TRUE(recover_rename_transactions_unless_busy(v.vault));
  EXPECT_FALSE(present(v.txn));
}

}  // namespace
}  // namespace brelto::renames::txn_testing
