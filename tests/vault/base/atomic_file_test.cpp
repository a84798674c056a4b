/*
 * Tests write_file_atomically, which writes a temporary sibling and renames it over the target.
 * The tests cover file modes, following symlink chains, errors that leave no temporary file
 * behind, create-only writes, long names and end_of_link_chain. They also cover removal of stale
 * temporaries named "." + target + "." + pid + "." + counter + ".tmp" that belong to ended
 * processes and are old enough. Each test gets a fresh fixture folder, and entries lists it sorted
 * for exact comparison.
 */
#include "base/atomic_file.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file_testing.hpp"
#include "support/temp_folder.hpp"

namespace brelto {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::write_text_file;

class AtomicFile : public ::testing::Test {
 protected:
  // Sorted so comparisons do not depend on directory iteration order.
  std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  test_support::TempFolder folder_{"brelto-atomic"};
};

// The mode option applies only to files the write creates. A replaced file keeps its existing
// mode: 0751 survives a write that asks for 0600.
TEST_F(AtomicFile, ModesOfNewAndExistingFiles) {
  ASSERT_TRUE(write_file_atomically(folder_ / "plain", "a").has_value());
  EXPECT_EQ(fs::status(folder_ / "plain").permissions(), fs::perms(0644));
  AtomicWriteOptions options;
  options.mode = fs::perms(0600);
  ASSERT_TRUE(write_file_atomically(folder_ / "private", "b", options).has_value());
  EXPECT_EQ(fs::status(folder_ / "private").permissions(), fs::perms(0600));

  ::chmod((folder_ / "plain").c_str(), 0751);
  ASSERT_TRUE(write_file_atomically(folder_ / "plain", "replaced", options).has_value());
  EXPECT_EQ(fs::status(folder_ / "plain").permissions(), fs::perms(0751));
  EXPECT_EQ(read_text_file(folder_ / "plain"), "replaced");
}

// The chain is start.md → a/hop.md → a/b/target.md, with each relative target resolved from the
// link's own folder.
TEST_F(AtomicFile, WritesThroughAChainOfLinks) {
  fs::create_directories(folder_ / "a" / "b");
  write_text_file(folder_ / "a" / "b" / "target.md", "old");
  fs::create_symlink("b/target.md", folder_ / "a" / "hop.md");
  fs::create_symlink("a/hop.md", folder_ / "start.md");
  ASSERT_TRUE(write_file_atomically(folder_ / "start.md", "new").has_value());
  EXPECT_EQ(read_text_file(folder_ / "a" / "b" / "target.md"), "new");
  EXPECT_TRUE(fs::is_symlink(folder_ / "start.md"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "a" / "hop.md"));
  // The links stay links and the target's folder holds only target.md, so the temporary was made
  // beside the final target and renamed away.
  EXPECT_EQ(entries(folder_ / "a" / "b"), std::vector<std::string>{"target.md"});

  // A dangling link gets its target created.
  fs::create_symlink("made.md", folder_ / "dangling.md");
  ASSERT_TRUE(write_file_atomically(folder_ / "dangling.md", "made").has_value());
  EXPECT_EQ(read_text_file(folder_ / "made.md"), "made");
}

TEST_F(AtomicFile, FailuresLeaveNoTempFile) {
  fs::create_symlink("loop2", folder_ / "loop1");
  fs::create_symlink("loop1", folder_ / "loop2");
  EXPECT_EQ(write_file_atomically(folder_ / "loop1", "x").error(), std::errc::too_many_symbolic_link_levels);
  fs::create_directory(folder_ / "dir");
  EXPECT_EQ(write_file_atomically(folder_ / "dir", "x").error(), std::errc::is_a_directory);
  EXPECT_EQ(write_file_atomically(folder_ / "none" / "f", "x").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(write_file_atomically("", "x").error(), std::errc::no_such_file_or_directory);
  // A name with an embedded NUL byte cannot be passed to the OS and is refused up front.
  EXPECT_EQ(write_file_atomically((folder_ / "dir").string() + std::string("\0x", 2), "x").error(),
            std::errc::invalid_argument);
  {
    // The hook fails the write just before the rename. It is removed again when this scope ends.
    detail::ScopedBeforeRenameHook hook([](const fs::path&) { return std::make_error_code(std::errc::io_error); });
    EXPECT_EQ(write_file_atomically(folder_ / "f", "x").error(), std::errc::io_error);
  }
  // Only the test's own entries remain, so neither the error cases nor the failed rename left a
  // temporary.
  EXPECT_EQ(entries(folder_.path()), (std::vector<std::string>{"dir", "loop1", "loop2"}));
}

TEST_F(AtomicFile, CreateOnlyNeverReplaces) {
  AtomicWriteOptions create;
  create.must_not_exist = true;
  ASSERT_TRUE(write_file_atomically(folder_ / "n", "first", create).has_value());
  // The second create fails, keeps the first content and leaves no temporary file.
  EXPECT_EQ(write_file_atomically(folder_ / "n", "second", create).error(), std::errc::file_exists);
  EXPECT_EQ(read_text_file(folder_ / "n"), "first");
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"n"});
}

// A 250-character name plus temp decoration would exceed a 255-byte name, so the temp name must be
// shortened.
TEST_F(AtomicFile, LongNamesKeepTheTempNameWithinLimits) {
  const std::string name(250, 'n');
  ASSERT_TRUE(write_file_atomically(folder_ / name, "x").has_value());
  EXPECT_EQ(read_text_file(folder_ / name), "x");
}

// The pid of a process that has ended and been reaped.
pid_t ended_process() {
  pid_t pid = ::fork();
  // _exit skips exit handlers and the flushing of buffers copied from the test process.
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // After waitpid has reaped it, no live process has this pid unless the pid is reused.
  return pid;
}

// Pushes the modification time back so age thresholds can be tested.
void age(const fs::path& file, std::chrono::seconds by) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - by);
}

TEST_F(AtomicFile, AWriteRemovesStaleTempFilesOfItsOwnTargetOnly) {
  const std::string dead = std::to_string(ended_process());
  const std::string alive = std::to_string(::getpid());
  const std::string long_name(250, 'n');
  // The temp name a write of the long name makes: the name is cut short.
  const std::size_t room = 255 - 1 - (dead.size() + 7);
  const std::string long_temp = "." + long_name.substr(0, room) + "." + dead + ".3.tmp";
  struct Case {
    std::string name;
    bool removed;
    std::chrono::seconds age = std::chrono::seconds(3600);
  };
  // A 90-second-old file is removed while 30-second-old and new ones stay, so the age cutoff lies
  // between 30 and 90 seconds.
  const std::vector<Case> cases = {
      {".note.md." + dead + ".0.tmp", true},
      {".note.md." + dead + ".17.tmp", true},
      {".note.md." + dead + ".5.tmp", true, std::chrono::seconds(90)},
      {long_temp, true},
      // Its writer may still finish it.
      {".note.md." + alive + ".1.tmp", false},
      {".note.md.1.1.tmp", false},
      // Too young to tell.
      {".note.md." + dead + ".2.tmp", false, std::chrono::seconds(0)},
      {".note.md." + dead + ".3.tmp", false, std::chrono::seconds(30)},
      // Other targets.
      {".other.md." + dead + ".1.tmp", false},
      {".note.md.5." + dead + ".1.tmp", false},
      {"..note.md." + dead + ".1.tmp", false},
      {".note." + dead + ".1.tmp", false},
      {"." + long_name.substr(0, room - 1) + "." + dead + ".3.tmp", false},
      // Not our naming.
      {"note.md." + dead + ".1.tmp", false},
      {".note.md." + dead + ".tmp", false},
      {".note.md." + dead + ".01.tmp", false},
      {".note.md.0" + dead + ".1.tmp", false},
      {".note.md.+" + dead + ".1.tmp", false},
      {".note.md." + dead + ".-1.tmp", false},
      {".note.md." + dead + ".x.tmp", false},
      {".note.md." + dead + ".1.TMP", false},
      {".note.md." + dead + ".1.tmp.bak", false},
      {".note.md." + dead + "..1.tmp", false},
      {".note.md.0.1.tmp", false},
      {".note.md.99999999999.1.tmp", false},
      {".note.md.lock", false},
      {"note.md.tmp", false},
      {"other.md", false},
  };
  for (const auto& c : cases) {
    write_text_file(folder_ / c.name, "left by a writer");
    age(folder_ / c.name, c.age);
  }
  // Entries of the right name that are no plain files are never touched.
  const std::string as_folder = ".note.md." + dead + ".8.tmp";
  const std::string as_link = ".note.md." + dead + ".9.tmp";
  fs::create_directory(folder_ / as_folder);
  age(folder_ / as_folder, std::chrono::seconds(3600));
  fs::create_symlink("other.md", folder_ / as_link);

  // Each of the two writes cleans only its own target's temporaries.
  ASSERT_TRUE(write_file_atomically(folder_ / "note.md", "new").has_value());
  ASSERT_TRUE(write_file_atomically(folder_ / long_name, "new").has_value());

  std::vector<std::string> expected{"note.md", long_name, as_folder, as_link};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // symlink_status checks the entry itself, so a removed entry is not confused with a dangling
    // link.
    EXPECT_EQ(!fs::exists(fs::symlink_status(folder_ / c.name)), c.removed);
    if (!c.removed) expected.push_back(c.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(folder_.path()), expected);
  EXPECT_EQ(read_text_file(folder_ / "note.md"), "new");
}

// The create-only path also cleans up: a 120-second-old temporary of the new name from an ended
// process is removed.
TEST_F(AtomicFile, CreatingAFileAlsoRemovesItsStaleTempFiles) {
  const std::string stale = ".fresh.md." + std::to_string(ended_process()) + ".4.tmp";
  write_text_file(folder_ / stale, "half");
  age(folder_ / stale, std::chrono::seconds(120));
  AtomicWriteOptions create;
  create.must_not_exist = true;
  ASSERT_TRUE(write_file_atomically(folder_ / "fresh.md", "made", create).has_value());
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"fresh.md"});
}

TEST_F(AtomicFile, LinkChainEnd) {
  fs::create_symlink("real", folder_ / "link");
  EXPECT_EQ(end_of_link_chain(folder_ / "link").value(), folder_ / "real");
  // "plain" does not exist in this test, and a path that is no link is returned unchanged.
  EXPECT_EQ(end_of_link_chain(folder_ / "plain").value(), folder_ / "plain");
}

}  // namespace
}  // namespace brelto
