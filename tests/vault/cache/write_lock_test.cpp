// The cache write lock: exclusive creation, the 30-second stale rule at its
// boundaries, and release only by the writer that created the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "cache_test_support.hpp"
#include "vault/cache/write_lock.hpp"

namespace brelto::vault::cache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::identity_of;
using testing::ScopedLogCapture;
using testing::set_modified_ns;
using Clock = std::chrono::system_clock;
using Kind = LockAttempt::Kind;

// A fixed modification time for foreign locks, with a nonzero nanosecond part so that the
// thirty-second boundary can be tested to the nanosecond.
constexpr std::int64_t file_seconds = 1700000000;
constexpr long file_nanos = 123456789;

// The file time as a system_clock point, the clock in which the now argument of
// lock_cache_for_write and cache_lock_is_stale is given.
Clock::time_point file_time() {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(file_seconds) +
                                                                       std::chrono::nanoseconds(file_nanos)));
}

class WriteLock : public ::testing::Test {
 protected:
  fs::path cache_file() const { return temp_ / "cache" / "abc.json"; }
  // The lock sits beside the cache file, named by swapping the extension for .lock.
  fs::path lock_file() const { return temp_ / "cache" / "abc.lock"; }

  // A lock file left behind by some other writer, last written at file_time().
  void leave_foreign_lock(std::string_view pid = "999999") {
    // The content stands for another process's pid, unlike the pid that a lock taken by this
    // process holds.
    test_support::write_text_file(lock_file(), pid);
    set_modified_ns(lock_file(), file_seconds, file_nanos);
  }

  test_support::TempFolder temp_;
};

TEST_F(WriteLock, LockFileIsNamedAfterTheCacheFile) {
  EXPECT_EQ(cache_lock_path("/c/5b50786d1a16df9f.json"), fs::path("/c/5b50786d1a16df9f.lock"));
}

TEST_F(WriteLock, HeldLockHoldsThePidAndMakesOthersBusy) {
  // lock_cache_for_write makes the cache folder itself, unlike acquire_cache_write_lock, which
  // fails when the folder is missing.
  LockAttempt first = lock_cache_for_write(cache_file());
  ASSERT_EQ(first.kind, Kind::Acquired) << first.message;
  EXPECT_EQ(test_support::read_text_file(lock_file()), std::to_string(::getpid()));
  // Even this process gets Busy while it holds the lock, both through acquire_cache_write_lock on
  // the lock path and through lock_cache_for_write.
  EXPECT_EQ(acquire_cache_write_lock(lock_file()).kind, Kind::Busy);
  EXPECT_EQ(lock_cache_for_write(cache_file()).kind, Kind::Busy);

  // Resetting the optional destroys the lock, which deletes the file and frees the path for the
  // next writer.
  first.lock.reset();
  EXPECT_FALSE(fs::exists(lock_file()));
  EXPECT_EQ(lock_cache_for_write(cache_file()).kind, Kind::Acquired);
}

TEST_F(WriteLock, ReleasedOnceWhenMovedAround) {
  ScopedLogCapture logs;
  {
    fs::create_directories(lock_file().parent_path());
    LockAttempt attempt = acquire_cache_write_lock(lock_file());
    ASSERT_EQ(attempt.kind, Kind::Acquired);
    CacheWriteLock moved = std::move(*attempt.lock);
    // Only the moved-to lock owns the file now. After the explicit release, leaving the scope
    // destroys moved again, and the empty log shows that this second release does nothing.
    attempt.lock.reset();  // the moved-from lock releases nothing
    EXPECT_TRUE(fs::exists(lock_file()));
    release_cache_write_lock(moved);
    EXPECT_FALSE(fs::exists(lock_file()));
  }
  EXPECT_TRUE(logs.cache_messages().empty());
}

TEST_F(WriteLock, CreationFailureIsReported) {
  LockAttempt attempt = acquire_cache_write_lock(temp_ / "missing" / "abc.lock");
  ASSERT_EQ(attempt.kind, Kind::Failed);
  // The message ends with the system's error text for the missing parent folder.
  EXPECT_EQ(attempt.message, "Failed to acquire cache write lock " + (temp_ / "missing" / "abc.lock").string() +
                                 ": No such file or directory");
}

TEST_F(WriteLock, ParentFolderThatCannotBeMadeFails) {
  test_support::write_text_file(temp_ / "cache", "a file, not a folder");
  LockAttempt attempt = lock_cache_for_write(cache_file());
  ASSERT_EQ(attempt.kind, Kind::Failed);
  // Here temp_/cache is a plain file, so creating the cache folder fails and no lock file can be
  // made.
  EXPECT_TRUE(attempt.message.starts_with("Failed to create cache directory ")) << attempt.message;
}

// cache_lock_is_stale(now, file_time) holds only when now is more than 30 s after the file time.
// At 30 s exactly the lock is still live and at 30 s plus 1 ns it is stale, while a file time in
// the future never counts as stale.
TEST(CacheLockIsStale, OnlyStrictlyMoreThanThirtySecondsInThePast) {
  const Clock::time_point at = file_time();
  EXPECT_FALSE(cache_lock_is_stale(at, at));
  EXPECT_FALSE(cache_lock_is_stale(at + 30s, at));
  EXPECT_TRUE(cache_lock_is_stale(at + 30s + 1ns, at));
  EXPECT_TRUE(cache_lock_is_stale(at + 30s + 100ns, at));
  EXPECT_FALSE(cache_lock_is_stale(at - 1ns, at));
  EXPECT_FALSE(cache_lock_is_stale(at - 1h, at));
}

TEST_F(WriteLock, LockExactlyThirtySecondsOldIsBusy) {
  leave_foreign_lock();
  const auto before = identity_of(lock_file());
  ScopedLogCapture logs;
  EXPECT_EQ(lock_cache_for_write(cache_file(), file_time() + 30s).kind, Kind::Busy);
  // An unchanged identity shows the file was neither removed nor rewritten.
  EXPECT_EQ(identity_of(lock_file()), before);
  EXPECT_TRUE(logs.cache_messages().empty());
}

TEST_F(WriteLock, LockJustOverThirtySecondsOldIsReplaced) {
  leave_foreign_lock();
  const auto before = identity_of(lock_file());
  ScopedLogCapture logs;
  LockAttempt attempt = lock_cache_for_write(cache_file(), file_time() + 30s + 1ns);
  ASSERT_EQ(attempt.kind, Kind::Acquired) << attempt.message;
  EXPECT_EQ(test_support::read_text_file(lock_file()), std::to_string(::getpid()));
  // A new identity and our pid show the stale file was deleted and a fresh one created, with one
  // log line naming it.
  EXPECT_NE(identity_of(lock_file()), before);
  EXPECT_EQ(logs.cache_messages(), std::vector<std::string>{"Removing stale cache write lock " + lock_file().string()});
}

TEST_F(WriteLock, LockFromTheFutureIsBusy) {
  leave_foreign_lock();
  EXPECT_EQ(lock_cache_for_write(cache_file(), file_time() - 1s).kind, Kind::Busy);
  EXPECT_EQ(lock_cache_for_write(cache_file(), file_time() - 1h).kind, Kind::Busy);
  EXPECT_TRUE(fs::exists(lock_file()));
}

TEST_F(WriteLock, StaleRuleAgainstTheRealClock) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
  test_support::write_text_file(lock_file(), "999999");

  // Without a now argument the real clock decides: a lock 600 s ahead or 10 s old is Busy, while
  // one 31 s old is past the limit and is taken.
  set_modified_ns(lock_file(), now + 600);
  EXPECT_EQ(lock_cache_for_write(cache_file()).kind, Kind::Busy);
  set_modified_ns(lock_file(), now - 10);
  EXPECT_EQ(lock_cache_for_write(cache_file()).kind, Kind::Busy);
  set_modified_ns(lock_file(), now - 31);
  EXPECT_EQ(lock_cache_for_write(cache_file()).kind, Kind::Acquired);
}

TEST_F(WriteLock, ReleaseLeavesALockThatAnotherWriterTookOver) {
  LockAttempt slow = lock_cache_for_write(cache_file());
  ASSERT_EQ(slow.kind, Kind::Acquired);
  // The slow writer's lock looks abandoned to the next writer, who removes
  // it and takes its own.
  set_modified_ns(lock_file(), file_seconds, file_nanos);
  // Thirty-one seconds past the backdated time the slow lock is stale, so the next writer replaces
  // it while the slow attempt still holds its lock object.
  LockAttempt next = lock_cache_for_write(cache_file(), file_time() + 31s);
  ASSERT_EQ(next.kind, Kind::Acquired) << next.message;
  const auto taken_over = identity_of(lock_file());

  // The slow release finds a file it did not create and leaves it, so the path stays Busy for a
  // third attempt.
  slow.lock.reset();
  EXPECT_EQ(identity_of(lock_file()), taken_over) << "the newer writer's lock must survive";
  EXPECT_EQ(lock_cache_for_write(cache_file()).kind, Kind::Busy);

  next.lock.reset();
  EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(WriteLock, ReleaseLeavesAFileThatIsNoLongerOurs) {
  LockAttempt held = lock_cache_for_write(cache_file());
  ASSERT_EQ(held.kind, Kind::Acquired);
  // Someone else's lock now stands at the path.
  fs::remove(lock_file());
  test_support::write_text_file(lock_file(), "1");
  // The release leaves the replacement whose content is "1" rather than deleting it.
  held.lock.reset();
  EXPECT_EQ(test_support::read_text_file(lock_file()), "1");
}

TEST_F(WriteLock, ReleaseOfALockAlreadyGoneIsSilent) {
  ScopedLogCapture logs;
  LockAttempt held = lock_cache_for_write(cache_file());
  ASSERT_EQ(held.kind, Kind::Acquired);
  fs::remove(lock_file());
  // Releasing after the file is gone neither fails nor logs.
  held.lock.reset();
  EXPECT_FALSE(fs::exists(lock_file()));
  EXPECT_TRUE(logs.cache_messages().empty());
}

}  // namespace
}  // namespace brelto::vault::cache
