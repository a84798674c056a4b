// The file watcher over real inotify in real temporary folders: what each
// change is reported as, folders that arrive later (created, filled at
// once, moved in with content), folders moved away or renamed, a burst,
// the thread's stop and the queue's overflow.

#include "platform/file_watcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_folder.hpp"

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_text_file;

// Only a guard against a hang; every wait ends as soon as its event came.
constexpr auto kDeadline = std::chrono::seconds(60);

// One path of a notification, together with its kind. The defaulted equality lets tests find an
// exact change in the recorded list and compare whole sequences.
struct SeenChange {
  FsEventKind kind;
  FsModifyKind modify;
  fs::path path;
  bool operator==(const SeenChange&) const = default;
};

// Lets gtest print a SeenChange in failure messages. The two kinds are printed as their integer
// values.
std::ostream& operator<<(std::ostream& out, const SeenChange& seen) {
  return out << static_cast<int>(seen.kind) << "/" << static_cast<int>(seen.modify) << " " << seen.path;
}

// These build the expected values. Plain creates, removes and modifies carry FsModifyKind::Any,
// while a rename is a Modify with FsModifyKind::Name, once for each side of the move.
SeenChange created(fs::path path) { return {FsEventKind::Create, FsModifyKind::Any, std::move(path)}; }
SeenChange removed(fs::path path) { return {FsEventKind::Remove, FsModifyKind::Any, std::move(path)}; }
SeenChange modified(fs::path path) { return {FsEventKind::Modify, FsModifyKind::Any, std::move(path)}; }
SeenChange renamed(fs::path path) { return {FsEventKind::Modify, FsModifyKind::Name, std::move(path)}; }

// What the handler was given, in order, on the watcher's thread.
class WatchRecorder {
 public:
  // The handler captures `this`, so the recorder must outlive the watcher that calls it. An error
  // notification goes to errors_ only. A notification with paths is split into one SeenChange per
  // path, and its path count is kept so tests can check how many paths each notification carried.
  FsEventHandler handler() {
    return [this](FsNotification notification) {
      std::lock_guard lock(mutex_);
      if (!notification) {
        errors_.push_back(notification.error());
      } else {
        paths_per_event_.push_back(notification->paths.size());
        for (const auto& path : notification->paths) seen_.push_back({notification->kind, notification->modify, path});
      }
      // Kept so a test can check that all calls ran on one thread other than the test's own.
      thread_ids_.insert(std::this_thread::get_id());
      // Wakes every waiter after every call so each one rechecks its condition under the lock.
      changed_.notify_all();
    };
  }

  // Waits until `done` holds over what was seen; false after the deadline.
  bool wait_for(const std::function<bool(const std::vector<SeenChange>&)>& done) {
    std::unique_lock lock(mutex_);
    // The predicate is evaluated under the lock, on each notify and once more at the deadline. The
    // result is therefore the predicate's last value: false only if it never held within
    // kDeadline.
    return changed_.wait_for(lock, kDeadline, [&] { return done(seen_); });
  }
  bool wait_for_event(const SeenChange& wanted) {
    // Matches kind, modify kind and path exactly.
    return wait_for([&](const auto& seen) { return std::find(seen.begin(), seen.end(), wanted) != seen.end(); });
  }
  bool wait_for_error() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return !errors_.empty(); });
  }

  std::vector<SeenChange> seen() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can go through it without holding the lock while the handler
    // keeps appending.
    return seen_;
  }
  // What was seen of the paths at or below `folder`.
  std::vector<SeenChange> seen_below(const fs::path& folder) const {
    std::vector<SeenChange> below;
    for (const auto& item : seen()) {
      // This is a prefix test on the native path strings, so the folder's own path counts as below
      // it.
      if (item.path.native().starts_with(folder.native())) below.push_back(item);
    }
    return below;
  }
  std::set<fs::path> paths() const {
    std::set<fs::path> all;
    for (const auto& item : seen()) all.insert(item.path);
    return all;
  }
  std::vector<std::string> errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  std::vector<std::size_t> paths_per_event() const {
    std::lock_guard lock(mutex_);
    return paths_per_event_;
  }
  std::set<std::thread::id> thread_ids() const {
    std::lock_guard lock(mutex_);
    return thread_ids_;
  }

 private:
  // Mutable so the const accessors can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SeenChange> seen_;
  std::vector<std::string> errors_;
  std::vector<std::size_t> paths_per_event_;
  std::set<std::thread::id> thread_ids_;
};

class FileWatcherTest : public ::testing::Test {
 protected:
  void start(FileWatcherOptions options = {}) {
    // The recorder's handler is bound before the watcher exists. A failed ASSERT returns from
    // start() at once and leaves watcher_ empty.
    auto made = FileWatcher::create(recorder_.handler(), std::move(options));
    ASSERT_TRUE(made) << made.error();
    watcher_ = std::move(*made);
    // Watches root_ with the second argument true; the tests below rely on the folders beneath
    // root_ being followed as well.
    ASSERT_TRUE(watcher_->watch(root_, true));
  }

  // Every event before this one has been handled once it is seen.
  void settle() {
    // The counter makes each marker name new (the first call writes "settled-1"), so a create from
    // an earlier settle() can never satisfy this wait.
    const fs::path marker = root_ / ("settled-" + std::to_string(++settles_));
    write_text_file(marker, "");
    ASSERT_TRUE(recorder_.wait_for_event(created(marker))) << marker;
  }

  // Declared first because root_ and outside_ are initialised from it, and members are initialised
  // in declaration order.
  TempFolder tmp_{"brelto-file-watcher"};
  fs::path root_ = tmp_ / "root";
  fs::path outside_ = tmp_ / "outside";
  WatchRecorder recorder_;
  // Declared after recorder_, so it is destroyed first and the handler's `this` stays valid for as
  // long as the watcher's thread can call it.
  std::unique_ptr<FileWatcher> watcher_;
  int settles_ = 0;

  void SetUp() override {
    // Made before start(), so the first watch covers three folders: root, a and b.
    fs::create_directories(root_ / "a" / "b");
    fs::create_directories(outside_);
  }
};

// Each change to a file two folders deep comes as its own notification, in order: the write into
// the new file gives a create and then a modify, and the permission change gives a second modify.
// The rename is reported twice as Modify/Name, once with the old path and once with the new one,
// and the removal follows under the new path.
TEST_F(FileWatcherTest, ReportsEachChangeInNestedFoldersWithOnePathEach) {
  start();
  const fs::path note = root_ / "a" / "b" / "n.md";
  const fs::path moved = root_ / "a" / "m.md";

  { std::ofstream(note, std::ios::binary) << "one"; }
  ASSERT_TRUE(recorder_.wait_for_event(modified(note)));
  fs::permissions(note, fs::perms::owner_read, fs::perm_options::replace);
  // The first modify is already in the list, so this waits until there are two.
  ASSERT_TRUE(recorder_.wait_for([&](const auto& seen) { return std::count(seen.begin(), seen.end(), modified(note)) == 2; }));
  fs::rename(note, moved);
  fs::remove(moved);
  ASSERT_TRUE(recorder_.wait_for_event(removed(moved)));

  const std::vector<SeenChange> expected = {created(note), modified(note), modified(note),
                                      renamed(note), renamed(moved), removed(moved)};
  EXPECT_EQ(recorder_.seen(), expected);
  // No notification in this sequence carried more than one path.
  for (std::size_t count : recorder_.paths_per_event()) EXPECT_EQ(count, 1u);
  // One thread of the watcher's own ran the handler.
  ASSERT_EQ(recorder_.thread_ids().size(), 1u);
  EXPECT_NE(*recorder_.thread_ids().begin(), std::this_thread::get_id());
}

TEST_F(FileWatcherTest, AFolderMovedInIsWatchedAndReportsWhatItHolds) {
  start();
  // write_text_file makes missing parent folders; these tests rely on that to build whole trees in
  // one call.
  write_text_file(outside_ / "in" / "y.md", "y");
  write_text_file(outside_ / "in" / "sub" / "deeper" / "x.md", "x");
  const fs::path in = root_ / "a" / "in";
  fs::rename(outside_ / "in", in);

  // Only the contents are expected as creates. The folder itself arrives as a rename, which the
  // check below requires to be the very first thing seen.
  const std::set<fs::path> held = {in / "y.md", in / "sub", in / "sub" / "deeper", in / "sub" / "deeper" / "x.md"};
  ASSERT_TRUE(recorder_.wait_for([&](const auto& seen) {
    return std::all_of(held.begin(), held.end(), [&](const fs::path& path) {
      return std::find(seen.begin(), seen.end(), created(path)) != seen.end();
    });
  }));
  EXPECT_EQ(recorder_.seen().front(), renamed(in));

  // Its folders are watched now.
  write_text_file(in / "sub" / "deeper" / "z.md", "z");
  EXPECT_TRUE(recorder_.wait_for_event(created(in / "sub" / "deeper" / "z.md")));
}

TEST_F(FileWatcherTest, AFolderCreatedAndFilledAtOnceMissesNothing) {
  start();
  // Twenty rounds of the same race: files are made in a new folder before any watch on it can
  // exist. Each round requires every folder and file to be reported as created.
  for (int round = 0; round < 20; ++round) {
    const fs::path top = root_ / ("new" + std::to_string(round));
    write_text_file(top / "a" / "b" / "c.md", "c");
    write_text_file(top / "d.md", "d");
    const std::vector<fs::path> wanted = {top, top / "a", top / "a" / "b", top / "a" / "b" / "c.md", top / "d.md"};
    ASSERT_TRUE(recorder_.wait_for([&](const auto& seen) {
      return std::all_of(wanted.begin(), wanted.end(), [&](const fs::path& path) {
        return std::find(seen.begin(), seen.end(), created(path)) != seen.end();
      });
    })) << top;
  }
  // Written after all rounds into round 7's deepest folder, to show that the folders found that
  // way were also watched.
  const fs::path later = root_ / "new7" / "a" / "b" / "later.md";
  write_text_file(later, "later");
  EXPECT_TRUE(recorder_.wait_for_event(created(later)));
}

TEST_F(FileWatcherTest, ABurstOfAThousandChangesIsSeenWhole) {
  start();
  std::set<fs::path> written;
  for (int i = 0; i < 1000; ++i) {
    // Spreads the files over ten folders by i % 10, so i = 23 goes to f3/n23.md. Each folder is
    // created by the first write into it.
    const fs::path file = root_ / ("f" + std::to_string(i % 10)) / ("n" + std::to_string(i) + ".md");
    write_text_file(file, "x");
    written.insert(file);
  }
  ASSERT_TRUE(recorder_.wait_for([&](const auto& seen) {
    std::set<fs::path> created_files;
    for (const auto& item : seen) {
      // Only creates of the written files count, because folder creates and content modifies are
      // reported as well.
      if (item.kind == FsEventKind::Create && written.contains(item.path)) created_files.insert(item.path);
    }
    return created_files == written;
  }));
  // A burst of this size must come through without an overflow or any other error.
  EXPECT_TRUE(recorder_.errors().empty());
}

TEST_F(FileWatcherTest, AFolderRenamedInsideKeepsItsWatchesUnderTheNewName) {
  // The extra folder makes four watches at start: root, a, b and c.
  fs::create_directories(root_ / "a" / "b" / "c");
  start();
  fs::rename(root_ / "a", root_ / "z");
  write_text_file(root_ / "z" / "b" / "c" / "x.md", "x");
  // The new file is reported under the new name, and nothing is reported under the old one.
  ASSERT_TRUE(recorder_.wait_for_event(created(root_ / "z" / "b" / "c" / "x.md")));
  EXPECT_TRUE(recorder_.seen_below(root_ / "a" / "b").empty());
  // Still four watches after the rename: they were kept, not dropped or added a second time.
  EXPECT_EQ(watcher_->watch_count(), 4u);
}

TEST_F(FileWatcherTest, AFolderMovedAwayIsNoLongerWatched) {
  start();
  // Root, a and b.
  ASSERT_EQ(watcher_->watch_count(), 3u);
  fs::rename(root_ / "a", outside_ / "a");
  ASSERT_TRUE(recorder_.wait_for_event(renamed(root_ / "a")));
  write_text_file(outside_ / "a" / "b" / "x.md", "x");
  // The settle marker is created after the outside write, so once it is seen, any report of that
  // write would have arrived already.
  settle();
  EXPECT_EQ(recorder_.seen_below(root_ / "a"), std::vector<SeenChange>{renamed(root_ / "a")});
  EXPECT_TRUE(recorder_.seen_below(outside_).empty());
  // Only root_ is left, so the watches of a and b went with the move.
  EXPECT_EQ(watcher_->watch_count(), 1u);

  // Moved back, it is followed again.
  fs::rename(outside_ / "a", root_ / "a");
  write_text_file(root_ / "a" / "b" / "y.md", "y");
  EXPECT_TRUE(recorder_.wait_for_event(created(root_ / "a" / "b" / "y.md")));
}

TEST_F(FileWatcherTest, FoldersRemovedAndMadeAgainAreReportedUnderTheirOwnPaths) {
  start();
  for (int round = 0; round < 30; ++round) {
    // Cycles r0, r1, r2, so each name is made and removed ten times.
    const fs::path folder = root_ / ("r" + std::to_string(round % 3));
    write_text_file(folder / "x.md", "x");
    ASSERT_TRUE(recorder_.wait_for_event(created(folder / "x.md")));
    fs::remove_all(folder);
    // Each round waits for the removal before the name is reused, so the rounds cannot overlap.
    ASSERT_TRUE(recorder_.wait_for_event(removed(folder)));
  }
  write_text_file(root_ / "a" / "b" / "last.md", "x");
  settle();
  for (const auto& item : recorder_.seen()) {
    EXPECT_TRUE(item.path.native().starts_with(root_.native())) << item;
  }
  // Back to root, a and b: the watches of the removed folders are gone.
  EXPECT_EQ(watcher_->watch_count(), 3u);
}

TEST_F(FileWatcherTest, UnwatchedFolderNamesAreReportedButNotLookedInto) {
  // Names listed here are reported when they appear, but nothing beneath them is followed.
  start({.unwatched_folder_names = {"node_modules"}});
  fs::create_directories(root_ / "a" / "node_modules");
  ASSERT_TRUE(recorder_.wait_for_event(created(root_ / "a" / "node_modules")));
  write_text_file(root_ / "a" / "node_modules" / "pkg" / "x.js", "x");
  settle();
  // Only the folder's own create is seen, even after settle() showed that later events had been
  // handled.
  EXPECT_EQ(recorder_.seen_below(root_ / "a" / "node_modules"), std::vector<SeenChange>{created(root_ / "a" / "node_modules")});
}

TEST_F(FileWatcherTest, WithoutOptionsEveryFolderIsFollowed) {
  start();
  write_text_file(root_ / "node_modules" / "pkg" / "x.js", "x");
  EXPECT_TRUE(recorder_.wait_for_event(created(root_ / "node_modules" / "pkg" / "x.js")));
}

TEST_F(FileWatcherTest, APathThatCannotBeWatchedFailsWithTheCause) {
  auto made = FileWatcher::create(recorder_.handler());
  ASSERT_TRUE(made);
  auto watched = (*made)->watch(tmp_ / "missing", true);
  ASSERT_FALSE(watched);
  // The error is the system's text for the missing path.
  EXPECT_EQ(watched.error(), "No such file or directory");
}

TEST_F(FileWatcherTest, StoppingWaitsForTheHandlerAndEndsTheThread) {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  bool finished = false;
  // Only the first call blocks, until released; later calls return at once, so they cannot hold up
  // the stop a second time.
  auto handler = [&](FsNotification) {
    std::unique_lock lock(mutex);
    if (entered) return;
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    finished = true;
  };
  auto made = FileWatcher::create(handler);
  ASSERT_TRUE(made);
  std::unique_ptr<FileWatcher> watcher = std::move(*made);
  ASSERT_TRUE(watcher->watch(root_, true));
  write_text_file(root_ / "x.md", "x");
  {
    std::unique_lock lock(mutex);
    // Waits until the watcher's thread is inside the handler and held there.
    ASSERT_TRUE(changed.wait_for(lock, kDeadline, [&] { return entered; }));
  }

  bool destroying = false;
  bool finished_when_destroyed = false;
  std::thread destroyer([&] {
    {
      std::lock_guard lock(mutex);
      destroying = true;
      changed.notify_all();
    }
    // Destroys the watcher from another thread while the handler still blocks.
    watcher.reset();
    std::lock_guard lock(mutex);
    // Read after reset() returned. True means the handler had finished by the time destruction
    // completed.
    finished_when_destroyed = finished;
  });
  {
    std::unique_lock lock(mutex);
    // The handler is released only once the destroyer thread has started, so the stop is requested
    // while the handler holds the watcher's thread.
    changed.wait(lock, [&] { return destroying; });
    released = true;
    changed.notify_all();
  }
  destroyer.join();
  EXPECT_TRUE(finished_when_destroyed);
}

// The queue is overflowed for real: the handler holds the thread while more
// events come than the kernel keeps.
TEST_F(FileWatcherTest, AnOverflowingQueueIsReportedAsAWatchingError) {
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  std::size_t limit = 0;
  limit_file >> limit;
  // A zero means the limit could not be read. A limit above 200000 would make the test write too
  // many files.
  if (limit == 0 || limit > 200000) GTEST_SKIP() << "the queue limit is " << limit;

  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  std::vector<std::string> errors;
  // Every call blocks until released, so the watcher's thread reads nothing while the files below
  // are made. Error notifications are recorded before blocking.
  auto handler = [&](FsNotification notification) {
    std::unique_lock lock(mutex);
    if (!notification) {
      errors.push_back(notification.error());
      changed.notify_all();
    }
    if (!entered) {
      entered = true;
      changed.notify_all();
    }
    changed.wait(lock, [&] { return released; });
  };
  auto made = FileWatcher::create(handler);
  ASSERT_TRUE(made);
  ASSERT_TRUE((*made)->watch(root_, true));
  // Its event brings the thread into the handler, where it stays.
  write_text_file(root_ / "first", "");
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kDeadline, [&] { return entered; }));
  }
  // More than the kernel keeps beside what one read of the thread took.
  for (std::size_t i = 0; i < limit + 20000; ++i) {
    // The temporary stream creates an empty file and closes it in the same statement.
    std::ofstream(root_ / ("f" + std::to_string(i)));
  }
  // Made while the queue was full: its own create is lost.
  fs::create_directories(root_ / "late" / "inner");
  std::unique_lock lock(mutex);
  released = true;
  changed.notify_all();
  // Waiting releases the lock, so the blocked handler calls can go on and the error can arrive.
  ASSERT_TRUE(changed.wait_for(lock, kDeadline, [&] { return !errors.empty(); }));
  EXPECT_EQ(errors.front(), "the system's queue of file events overflowed: changes were missed");
  // Unlocked so the remaining handler calls can take the mutex while the watch count is read.
  lock.unlock();
  // The trees were walked again: the lost folder is watched.
  EXPECT_EQ((*made)->watch_count(), 5u);
  // Stops the watcher here, while the locals that the handler refers to still exist.
  made->reset();
}

}  // namespace
}  // namespace brelto::platform
