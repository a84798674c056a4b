/*
 * Tests replace_file_durably, update_file_durably and read_file in a temporary folder. It covers
 * the content and mode of new and replaced files, writes through symlink chains, and failed writes
 * that keep the old content and leave no stray files. It also runs concurrent writers, both as
 * threads and as forked processes. Errors are compared as the bare OS message text. With
 * cross_process_lock, a ".<name>.lock" file beside the target is taken and left in place, which
 * the folder listings expect; update_file_durably reads and composes under that lock, so
 * read-modify-write cycles lose no updates.
 */
#include "platform/durable_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DurableFile : public ::testing::Test {
 protected:
  // On failure, records the error and returns an empty string so the test carries on.
  std::string read(const fs::path& path) {
    auto content = read_file(path);
    EXPECT_TRUE(content.has_value()) << content.error();
    return content.value_or("");
  }

  // An ASSERT inside a helper returns only from the helper; the calling test keeps running after a
  // failed write.
  void write(const fs::path& path, std::string_view bytes, const DurableWriteOptions& options = {}) {
    auto written = replace_file_durably(path, bytes, options);
    ASSERT_TRUE(written.has_value()) << written.error();
  }

  // What the folder holds, sorted.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    // The listing exposes any temporary or lock file a write leaves behind.
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions(); }

  // Runs `body` in a forked child and returns its exit code.
  static int in_child(const std::function<int()>& body) {
    // The child runs body and leaves with _exit, which runs none of the parent's destructors or
    // exit handlers.
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Reports the exit code, or 128 plus the signal number when a signal killed the child, as a
    // shell does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  test_support::TempFolder tmp_{"brelto-durable"};
  fs::path folder_ = tmp_.path();
};

TEST_F(DurableFile, CreatesAndReplacesContent) {
  fs::path note = folder_ / "note.md";
  write(note, "first");
  EXPECT_EQ(read(note), "first");
  // A new file gets mode 0644 when no mode is given.
  EXPECT_EQ(mode_of(note), fs::perms(0644));

  write(note, "second, longer than the first");
  EXPECT_EQ(read(note), "second, longer than the first");
  write(note, "");
  EXPECT_EQ(read(note), "");
  EXPECT_THAT(entries(), ::testing::ElementsAre("note.md"));

  // The mode option applies here because the file is new.
  write(folder_ / "secret", "x", {.mode = fs::perms::owner_read | fs::perms::owner_write});
  EXPECT_EQ(mode_of(folder_ / "secret"), fs::perms(0600));
}

TEST_F(DurableFile, KeepsTheModeOfAnExistingFile) {
  fs::path script = folder_ / "run.sh";
  write(script, "old");
  fs::permissions(script, fs::perms(0750));
  write(script, "new", {.mode = fs::perms(0600)});  // only for new files
  EXPECT_EQ(mode_of(script), fs::perms(0750));
  EXPECT_EQ(read(script), "new");
}

TEST_F(DurableFile, WritesThroughSymlinkChains) {
  fs::create_directory(folder_ / "real");
  fs::path target = folder_ / "real" / "note.md";
  write(target, "old");
  fs::permissions(target, fs::perms(0640));
  // The relative target resolves against the link's folder, and link.md reaches the file only
  // through hop, making a chain of two links.
  fs::create_symlink("real/note.md", folder_ / "hop");  // relative to the link's folder
  fs::create_symlink(folder_ / "hop", folder_ / "link.md");

  write(folder_ / "link.md", "through the links");
  // Both links stay links; the file at the end of the chain is replaced and keeps its 0640 mode.
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.md"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "hop"));
  EXPECT_EQ(read(target), "through the links");
  EXPECT_EQ(mode_of(target), fs::perms(0640));

  // A dangling link gets its target created.
  fs::create_symlink("real/fresh.md", folder_ / "dangling");
  write(folder_ / "dangling", "made");
  EXPECT_EQ(read(folder_ / "real" / "fresh.md"), "made");
  EXPECT_TRUE(fs::is_symlink(folder_ / "dangling"));
}

TEST_F(DurableFile, FailedWriteLeavesOldContentAndNoTemporaryFile) {
  fs::path note = folder_ / "note.md";
  write(note, "old content");
  fs::create_directory(folder_ / "folder.md");

  // Past the file size limit the kernel refuses the write itself.
  int code = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Done in a child so the size limit and the ignored SIGXFSZ do not touch the test process.
    // With the signal ignored, the oversized write fails with "File too large" instead of killing
    // the child; exit code 1 means the write wrongly succeeded and 2 means the wrong message.
    rlimit limit{.rlim_cur = 1024, .rlim_max = 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto written = replace_file_durably(note, std::string(4096, 'n'));
    if (written) return 1;
    return written.error() == "File too large" ? 0 : 2;
  });
  EXPECT_EQ(code, 0);

  struct Case {
    fs::path target;
    std::string error;
  };
  // Neither case may touch note.md or the folder.
  const std::vector<Case> cases = {
      {folder_ / "folder.md", "Is a directory"},  // fails at the rename
      {note / "child", "Not a directory"},        // the parent is a file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.string());
    auto written = replace_file_durably(c.target, "new content");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), c.error);
  }

  // The old content, the still-empty folder and a listing of just two names show that nothing
  // partial or temporary stayed.
  EXPECT_EQ(read(note), "old content");
  EXPECT_TRUE(fs::is_empty(folder_ / "folder.md"));
  EXPECT_THAT(entries(), ::testing::ElementsAre("folder.md", "note.md"));
}

// Every version is one letter repeated, with a length of its own.
std::string version(int writer, int round) {
  // For example, writer 2 in round 3 writes 65536 + 1954 + 3 = 67493 copies of 'c'. While round
  // stays below 977, every version has a different length, so no mix of two versions equals any
  // whole one.
  return std::string(static_cast<std::size_t>(65536 + writer * 977 + round), static_cast<char>('a' + writer));
}

// Tries every writer and round pair in turn; only an exact match counts.
bool is_whole_version(const std::string& content, int writers, int rounds) {
  for (int w = 0; w < writers; ++w) {
    for (int r = 0; r < rounds; ++r) {
      if (content == version(w, r)) return true;
    }
  }
  return false;
}

TEST_F(DurableFile, ConcurrentWritersInOneProcessLeaveOneWholeVersion) {
  fs::path note = folder_ / "busy.md";
  // Writes go through both names, so writers using different paths still replace the one file.
  fs::create_symlink("busy.md", folder_ / "alias.md");  // the same file under two names
  constexpr int kWriters = 8, kRounds = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        // Odd writers use the real name and even writers use the link.
        auto path = w % 2 ? note : folder_ / "alias.md";
        if (!replace_file_durably(path, version(w, r))) ++failures;
        auto seen = read_file(note);
        // The read between writes must always see one complete version, never a blend or a
        // truncated file.
        if (!seen || !is_whole_version(*seen, kWriters, kRounds)) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(is_whole_version(read(note), kWriters, kRounds));
  // No temporary files remain, and alias.md is still present.
  EXPECT_THAT(entries(), ::testing::ElementsAre("alias.md", "busy.md"));
}

TEST_F(DurableFile, CrossProcessLockSerialisesProcesses) {
  fs::path note = folder_ / "shared.md";
  write(note, "old");
  const DurableWriteOptions locked{.cross_process_lock = true};

  // While another process holds the lock, a writer waits for it.
  int held = ::open((folder_ / ".shared.md.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // The test takes the lock file itself, under the name the writer will use, so that it acts as
  // another holder.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  pid_t writer = ::fork();
  if (writer == 0) {
    ::close(held);  // our copy of the locked description stays with the parent
    ::_exit(replace_file_durably(note, "from the writer", locked) ? 0 : 1);
  }
  // After 300 ms the writer is still waiting, so the file still reads "old".
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(read(note), "old");
  ::close(held);
  // Closing the parent's descriptor above released the lock, so the writer can finish and exit.
  int status = 0;
  ::waitpid(writer, &status, 0);
  // A raw status of 0 means a normal exit with code 0.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read(note), "from the writer");

  // Two processes write forty rounds each under the lock; the file must end as one whole version.
  constexpr int kProcesses = 2, kRounds = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      for (int r = 0; r < kRounds; ++r) {
        if (!replace_file_durably(note, version(p, r), locked)) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
  }
  EXPECT_TRUE(is_whole_version(read(note), kProcesses, kRounds));
  // The lock file stays beside the target after every writer has finished.
  EXPECT_THAT(entries(), ::testing::ElementsAre(".shared.md.lock", "shared.md"));
}

TEST_F(DurableFile, ReadModifyWritesOfSeveralProcessesLoseNoUpdate) {
  fs::path counter = folder_ / "counter";
  write(counter, "0");
  const DurableWriteOptions locked{.cross_process_lock = true};
  // Each process adds one, many times; the read happens under the lock.
  constexpr int kProcesses = 3, kRounds = 100;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      for (int r = 0; r < kRounds; ++r) {
        // Any failure inside the child makes it exit 1, which the parent's status check catches.
        auto added = update_file_durably(
            counter,
            [&]() -> Result<std::string> {
              auto stored = read_file(counter);
              if (!stored) return stored;
              // The compose step reads the stored number and returns it plus one. A failed read is
              // passed back unchanged, which makes the update fail.
              return std::to_string(std::stoi(*stored) + 1);
            },
            locked);
        if (!added) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
  }
  // 3 × 100 = 300 holds only if no process read a value another had already replaced.
  EXPECT_EQ(read(counter), std::to_string(kProcesses * kRounds));
  EXPECT_THAT(entries(), ::testing::ElementsAre(".counter.lock", "counter"));
}

TEST_F(DurableFile, UpdateThatRefusesWritesNothing) {
  fs::path note = folder_ / "note.md";
  write(note, "old");
  struct Case {
    fs::path target;
    std::function<Result<std::string>()> compose;
    std::string error;
  };
  // A compose step that refuses passes its own message through, and a missing parent folder gives
  // the OS message.
  const std::vector<Case> cases = {
      {note, [] { return Result<std::string>(fail("the stored file is not ours")); }, "the stored file is not ours"},
      {folder_ / "none" / "f", [] { return Result<std::string>("new"); }, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto updated = update_file_durably(c.target, c.compose, {.cross_process_lock = true});
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(updated.error(), c.error);
  }
  EXPECT_EQ(read(note), "old");
  // Neither refused update changed the file or left a temporary file. The listing still holds the
  // lock file taken for note.md.
  EXPECT_THAT(entries(), ::testing::ElementsAre(".note.md.lock", "note.md"));
}

TEST_F(DurableFile, ReadFileReportsTheOsCause) {
  auto missing = read_file(folder_ / "missing.md");
  ASSERT_FALSE(missing.has_value());
  // The error is the OS message alone, without the path.
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace brelto::platform
