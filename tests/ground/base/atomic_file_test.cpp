/*
 * Tests the file layer that replaces a file by writing a temp file beside it and renaming it over
 * the target, along with its in-place and create-only writes, reads, renames, removals, locks,
 * mappings and folder creation. The AtomicFile fixture gives each test its own empty folder, and
 * many tests end by listing that folder, so a leftover temp file or stray entry fails them. Temp
 * names take the form dot, target name, dot, pid, dot, counter, ".tmp", and one test pins exactly
 * which such names a write removes as stale. Failures are checked by error code and, for
 * replace_file, by the failed step and the file it names.
 */
#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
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
  // Lists the names in a folder; the tests compare it with vectors written in sorted order.
  std::vector<std::string> entries(const fs::path& folder) { return test_support::names_in(folder); }
  test_support::TempFolder folder_{"brelto-atomic"};
};

// A created file gets 0644 by default or the mode asked for, but a replaced file keeps its present
// mode even when options ask for another.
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

// Relative link targets resolve from each link's own folder: hop.md's "b/target.md" is taken from
// a/, so start.md leads to a/b/target.md.
TEST_F(AtomicFile, WritesThroughAChainOfLinks) {
  fs::create_directories(folder_ / "a" / "b");
  write_text_file(folder_ / "a" / "b" / "target.md", "old");
  fs::create_symlink("b/target.md", folder_ / "a" / "hop.md");
  fs::create_symlink("a/hop.md", folder_ / "start.md");
  ASSERT_TRUE(write_file_atomically(folder_ / "start.md", "new").has_value());
  EXPECT_EQ(read_text_file(folder_ / "a" / "b" / "target.md"), "new");
  EXPECT_TRUE(fs::is_symlink(folder_ / "start.md"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "a" / "hop.md"));
  // Only target.md in a/b shows the temp file was made beside the final target and renamed away.
  EXPECT_EQ(entries(folder_ / "a" / "b"), std::vector<std::string>{"target.md"});

  // A dangling link gets its target created.
  fs::create_symlink("made.md", folder_ / "dangling.md");
  // The dangling link's relative target is created in the link's folder, and the link is left in
  // place.
  ASSERT_TRUE(write_file_atomically(folder_ / "dangling.md", "made").has_value());
  EXPECT_EQ(read_text_file(folder_ / "made.md"), "made");
}

// Each case fails with its own code, and the closing listing proves that no failure left a temp
// file or target behind.
TEST_F(AtomicFile, FailuresLeaveNoTempFile) {
  fs::create_symlink("loop2", folder_ / "loop1");
  fs::create_symlink("loop1", folder_ / "loop2");
  // Two links naming each other never reach a file, giving too_many_symbolic_link_levels.
  EXPECT_EQ(write_file_atomically(folder_ / "loop1", "x").error(), std::errc::too_many_symbolic_link_levels);
  fs::create_directory(folder_ / "dir");
  EXPECT_EQ(write_file_atomically(folder_ / "dir", "x").error(), std::errc::is_a_directory);
  EXPECT_EQ(write_file_atomically(folder_ / "none" / "f", "x").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(write_file_atomically("", "x").error(), std::errc::no_such_file_or_directory);
  // If the path were cut at the NUL byte it would name "dir" and give is_a_directory;
  // invalid_argument shows the whole path is refused.
  EXPECT_EQ(write_file_atomically((folder_ / "dir").string() + std::string("\0x", 2), "x").error(),
            std::errc::invalid_argument);
  {
    // The hook is installed for this block only and fails the write after the temp file is written
    // but before the rename, so that path must also remove the temp file.
    detail::ScopedBeforeRenameHook hook([](const fs::path&) { return std::make_error_code(std::errc::io_error); });
    EXPECT_EQ(write_file_atomically(folder_ / "f", "x").error(), std::errc::io_error);
  }
  // No "f": the write refused by the hook left neither target nor temp file.
  EXPECT_EQ(entries(folder_.path()), (std::vector<std::string>{"dir", "loop1", "loop2"}));
}

TEST_F(AtomicFile, CreateOnlyNeverReplaces) {
  AtomicWriteOptions create;
  create.must_not_exist = true;
  ASSERT_TRUE(write_file_atomically(folder_ / "n", "first", create).has_value());
  // The second create-only write fails with file_exists, and the listing shows its temp file was
  // removed too.
  EXPECT_EQ(write_file_atomically(folder_ / "n", "second", create).error(), std::errc::file_exists);
  EXPECT_EQ(read_text_file(folder_ / "n"), "first");
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"n"});
}

TEST_F(AtomicFile, LongNamesKeepTheTempNameWithinLimits) {
  // A 250-byte name plus a dot, pid, counter and ".tmp" would pass 255 bytes, so this write
  // succeeds only if the temp name is cut short.
  const std::string name(250, 'n');
  ASSERT_TRUE(write_file_atomically(folder_ / name, "x").has_value());
  EXPECT_EQ(read_text_file(folder_ / name), "x");
}

// The pid of a process that has ended and been reaped.
pid_t ended_process() {
  // The child exits at once and is reaped, so the returned pid names a writer that has ended.
  pid_t pid = ::fork();
  // _exit skips the exit handlers and test teardown that the forked copy would otherwise run.
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

void age(const fs::path& file, std::chrono::seconds by) {
  // Moves the file's modification time back, placing stale-file cases on either side of the age
  // that counts as stale.
  fs::last_write_time(file, fs::file_time_type::clock::now() - by);
}

// A write removes only plain files named for its own exact target, whose pid is not a running
// process and which are old enough: 90 seconds old is removed, 30 is kept.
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
    // An hour is well past the stale age, so most cases turn on their name alone.
    std::chrono::seconds age = std::chrono::seconds(3600);
  };
  // Among the kept names: pid 1 names a running process, pid 0 names none, 99999999999 lies past a
  // 32-bit pid_t, and counters with a leading zero, a sign or letters, an upper-case suffix or an
  // extra suffix break the pattern.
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
  // Every entry gets the same content and is aged, so only its name, age and type decide whether
  // it is removed.
  for (const auto& c : cases) {
    write_text_file(folder_ / c.name, "left by a writer");
    age(folder_ / c.name, c.age);
  }
  // Entries of the right name that are no plain files are never touched.
  const std::string as_folder = ".note.md." + dead + ".8.tmp";
  const std::string as_link = ".note.md." + dead + ".9.tmp";
  // Aged past the stale age, so only being a folder keeps it.
  fs::create_directory(folder_ / as_folder);
  age(folder_ / as_folder, std::chrono::seconds(3600));
  fs::create_symlink("other.md", folder_ / as_link);

  // The long-name write clears long_temp but not the entry cut one byte shorter, which belongs to
  // no target.
  ASSERT_TRUE(write_file_atomically(folder_ / "note.md", "new").has_value());
  ASSERT_TRUE(write_file_atomically(folder_ / long_name, "new").has_value());

  // The survivors are both targets, the folder, the link and every case marked as kept, sorted to
  // match the listing.
  std::vector<std::string> expected{"note.md", long_name, as_folder, as_link};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // symlink_status looks at the entry itself, so an entry counts as present even if it is a
    // link.
    EXPECT_EQ(!fs::exists(fs::symlink_status(folder_ / c.name)), c.removed);
    if (!c.removed) expected.push_back(c.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(folder_.path()), expected);
  EXPECT_EQ(read_text_file(folder_ / "note.md"), "new");
}

TEST_F(AtomicFile, CreatingAFileAlsoRemovesItsStaleTempFiles) {
  // 120 seconds is past the 90 that counted as stale above, so a create-only write clears this
  // file as well.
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
  // The chain's last path is returned even though "real" was never created.
  EXPECT_EQ(end_of_link_chain(folder_ / "link").value(), folder_ / "real");
  // A path that is not a link comes back as it is, even when nothing exists there.
  EXPECT_EQ(end_of_link_chain(folder_ / "plain").value(), folder_ / "plain");
}

// Which step a replacement failed at, and the file it names: the temp file
// for the temp file's own steps, else the target.
TEST_F(AtomicFile, ReplaceFileNamesTheFailedStep) {
  fs::create_directory(folder_ / "dir");
  struct Case {
    const char* name;
    fs::path target;
    AtomicWriteOptions options;
    FileStep step;
    std::errc code;
    bool names_a_temp_file;
  };
  AtomicWriteOptions refusing;
  // Unlike ScopedBeforeRenameHook above, this hook travels in the options of a single call.
  refusing.before_rename = [](const fs::path&) { return std::make_error_code(std::errc::operation_canceled); };
  // A folder at the target fails at the Target step before any temp file exists, so the error
  // names the target; a missing parent fails at Open on the temp file; a hook refusal fails at
  // BeforeRename.
  const std::vector<Case> cases = {
      {"a folder stands there", folder_ / "dir", {}, FileStep::Target, std::errc::is_a_directory, false},
      {"no folder for the temp file", folder_ / "none" / "f", {}, FileStep::Open,
       std::errc::no_such_file_or_directory, true},
      {"refused before the rename", folder_ / "f", refusing, FileStep::BeforeRename, std::errc::operation_canceled,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto replaced = replace_file(c.target, "x", c.options);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().step, c.step);
    EXPECT_EQ(replaced.error().code, c.code);
    // The temp name is checked only by folder and prefix, because its pid and counter vary.
    if (c.names_a_temp_file) {
      EXPECT_EQ(replaced.error().file.parent_path(), c.target.parent_path());
      EXPECT_TRUE(replaced.error().file.filename().string().starts_with("." + c.target.filename().string() + "."));
    } else {
      EXPECT_EQ(replaced.error().file, c.target);
    }
  }
  // Only "dir" remains: no case left a temp file or created "f".
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"dir"});
}

TEST_F(AtomicFile, TheHookBeforeTheRenameSeesTheCompleteTempFile) {
  write_text_file(folder_ / "f", "old");
  std::string seen;
  AtomicWriteOptions options;
  // Inside the hook the temp file already holds every new byte while the target still holds the
  // old text.
  options.before_rename = [&](const fs::path& temp) {
    seen = read_text_file(temp);
    EXPECT_EQ(read_text_file(folder_ / "f"), "old");
    return std::error_code{};
  };
  ASSERT_TRUE(replace_file(folder_ / "f", "new", options));
  EXPECT_EQ(seen, "new");
  EXPECT_EQ(read_text_file(folder_ / "f"), "new");
}

TEST_F(AtomicFile, TempNamesAreUniqueAndBesideTheTarget) {
  std::vector<std::string> temps;
  AtomicWriteOptions options;
  options.before_rename = [&](const fs::path& temp) {
    EXPECT_EQ(temp.parent_path(), folder_.path());
    temps.push_back(temp.filename().string());
    return std::error_code{};
  };
  // Three replacements of one target must give three distinct temp names, all in the target's
  // folder.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(replace_file(folder_ / "cache.json", "x", options));
  ASSERT_EQ(temps.size(), 3u);
  std::sort(temps.begin(), temps.end());
  // After sorting, unique returning end means no two names were equal.
  EXPECT_EQ(std::unique(temps.begin(), temps.end()), temps.end());
  for (const auto& temp : temps) EXPECT_TRUE(temp.starts_with(".cache.json.") && temp.ends_with(".tmp")) << temp;
}

TEST_F(AtomicFile, NewFileModesWithAndWithoutTheUmask) {
  // With umask 027, the default ignores the mask and gives 0644, while umask_applies gives 0644 &
  // ~027 = 0640.
  const mode_t old_mask = ::umask(027);
  AtomicWriteOptions through_umask;
  through_umask.umask_applies = true;
  struct Case {
    const char* name;
    AtomicWriteOptions options;
    fs::perms expected;
  };
  const std::vector<Case> cases = {
      {"plain", {}, fs::perms(0644)},
      {"through-umask", through_umask, fs::perms(0640)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(replace_file(folder_ / c.name, "x", c.options));
    EXPECT_EQ(fs::status(folder_ / c.name).permissions(), c.expected);
  }
  // An existing file keeps its mode either way.
  ::chmod((folder_ / "through-umask").c_str(), 0604);
  EXPECT_TRUE(replace_file(folder_ / "through-umask", "y", through_umask));
  EXPECT_EQ(fs::status(folder_ / "through-umask").permissions(), fs::perms(0604));
  ::umask(old_mask);
}

TEST_F(AtomicFile, InPlaceWritesAndNewFiles) {
  write_text_file(folder_ / "long", "a much longer old text");
  // "short" replaces the longer text outright, so an in-place write truncates rather than leaving
  // the old tail.
  ASSERT_TRUE(write_file_in_place(folder_ / "long", "short"));
  EXPECT_EQ(read_text_file(folder_ / "long"), "short");

  ASSERT_TRUE(create_new_file(folder_ / "new", "first"));
  auto taken = create_new_file(folder_ / "new", "second");
  ASSERT_FALSE(taken);
  // create_new_file refuses an existing name at the Open step and leaves the first content.
  EXPECT_EQ(taken.error().step, FileStep::Open);
  EXPECT_EQ(taken.error().code, std::errc::file_exists);
  EXPECT_EQ(read_text_file(folder_ / "new"), "first");

  struct Case {
    const char* name;
    std::function<FileResult()> write;
  };
  const std::vector<Case> failing = {
      {"in place", [&] { return write_file_in_place(folder_ / "none" / "f", "x"); }},
      {"new file", [&] { return create_new_file(folder_ / "none" / "f", "x"); }},
  };
  for (const auto& c : failing) {
    SCOPED_TRACE(c.name);
    auto written = c.write();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().step, FileStep::Open);
    EXPECT_EQ(written.error().code, std::errc::no_such_file_or_directory);
    // Neither function uses a temp file, so the error names the target itself.
    EXPECT_EQ(written.error().file, folder_ / "none" / "f");
  }
  EXPECT_EQ(entries(folder_.path()), (std::vector<std::string>{"long", "new"}));
}

TEST_F(AtomicFile, DescriptorsWritesAndErrorTexts) {
  // FileDescriptor owns the descriptor; these helpers return a plain errno value, 0 on success.
  FileDescriptor fd(::open((folder_ / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(fd.is_open());
  EXPECT_EQ(write_all(fd.get(), "all of it"), 0);
  EXPECT_EQ(sync_file(fd.get()), 0);
  FileDescriptor moved = std::move(fd);
  // Moving leaves the source closed; a second close on a closed descriptor also returns 0.
  EXPECT_FALSE(fd.is_open());
  EXPECT_EQ(moved.close(), 0);
  EXPECT_FALSE(moved.is_open());
  EXPECT_EQ(moved.close(), 0);
  EXPECT_EQ(read_text_file(folder_ / "out"), "all of it");

  // Descriptor -1 gives EBADF, and a missing folder gives ENOENT from sync_folder.
  EXPECT_EQ(write_all(-1, "x"), EBADF);
  EXPECT_EQ(sync_file(-1), EBADF);
  EXPECT_EQ(sync_folder(folder_.path()), 0);
  EXPECT_EQ(sync_folder(folder_ / "none"), ENOENT);
  EXPECT_EQ(errno_text(ENOENT), "No such file or directory");
}

TEST_F(AtomicFile, PlainAndNoReplaceRenames) {
  write_text_file(folder_ / "a", "a");
  write_text_file(folder_ / "b", "b");
  // A no-replace move onto an existing file fails with file_exists and leaves both files.
  EXPECT_EQ(move_without_replacing(folder_ / "a", folder_ / "b").error(), std::errc::file_exists);
  EXPECT_EQ(read_text_file(folder_ / "b"), "b");
  // rename_file returns an error code that is false on success, and replaces "b" with "a".
  EXPECT_FALSE(rename_file(folder_ / "a", folder_ / "b"));
  EXPECT_EQ(read_text_file(folder_ / "b"), "a");
  // "a" is gone after the rename, so the source lookup fails with no_such_file_or_directory.
  EXPECT_EQ(rename_file(folder_ / "a", folder_ / "c"), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(move_without_replacing(folder_ / "b", folder_ / "c"));
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"c"});
}

// A removal takes a link itself, never what it names, and never a folder.
TEST_F(AtomicFile, RemovingFilesLeavesLinkTargetsAndFolders) {
  write_text_file(folder_ / "target", "kept");
  fs::create_symlink("target", folder_ / "link");
  fs::create_directory(folder_ / "empty");
  // Removing the link deletes only the link; the file it named still reads "kept".
  EXPECT_FALSE(remove_file(folder_ / "link"));
  EXPECT_EQ(read_text_file(folder_ / "target"), "kept");
  EXPECT_EQ(remove_file(folder_ / "empty"), std::errc::is_a_directory);
  EXPECT_EQ(remove_file(folder_ / "missing"), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(remove_file(folder_ / "target"));
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"empty"});
}

// flock conflicts between open files, also within one process; a second
// descriptor of the same open file shares the lock, and closing the holder
// frees it.
TEST_F(AtomicFile, ExclusiveLocksOnOpenFiles) {
  // Both descriptors open the test folder itself, so locks need no extra file, and the two are
  // separate open files.
  FileDescriptor first(::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  FileDescriptor second(::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(first.is_open() && second.is_open());
  EXPECT_EQ(lock_file(first.get(), false), 0);
  EXPECT_EQ(lock_file(second.get(), false), EWOULDBLOCK);
  // A dup shares the open file of "first", so it takes the same lock, and closing it does not free
  // the lock for "second".
  FileDescriptor shared(::dup(first.get()));
  EXPECT_EQ(lock_file(shared.get(), false), 0);
  shared.close();
  EXPECT_EQ(lock_file(second.get(), false), EWOULDBLOCK);
  // Closing the holder frees the lock; the next call, passing true, gets it.
  first.close();
  EXPECT_EQ(lock_file(second.get(), true), 0);
  EXPECT_EQ(lock_file(-1, false), EBADF);
}

TEST_F(AtomicFile, ReadingWholeFilesAndTheirOptions) {
  const std::string big(200000, 'b');
  write_text_file(folder_ / "big", big);
  write_text_file(folder_ / "small", "small text");
  fs::create_directory(folder_ / "dir");
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  // non_blocking keeps the FIFO open from waiting for a writer, and regular_only refuses the
  // folder and the FIFO.
  ReadOptions special;
  special.non_blocking = true;
  special.regular_only = true;
  ReadOptions capped;
  // A cap of 6 bytes reads "small " from "small text".
  capped.at_most = 6;
  struct Case {
    const char* name;
    fs::path path;
    ReadOptions options;
    std::optional<std::string> bytes;
    std::errc error;
  };
  const std::vector<Case> cases = {
      {"whole small file", folder_ / "small", {}, "small text", {}},
      {"whole large file", folder_ / "big", {}, big, {}},
      {"at most some bytes", folder_ / "small", capped, "small ", {}},
      {"regular file with every check", folder_ / "small", special, "small text", {}},
      {"a folder refused", folder_ / "dir", special, std::nullopt, std::errc::is_a_directory},
      {"a FIFO refused without waiting", folder_ / "fifo", special, std::nullopt, std::errc::invalid_argument},
      {"a missing file", folder_ / "none", {}, std::nullopt, std::errc::no_such_file_or_directory},
      {"a NUL byte in the path", (folder_ / "small").string() + std::string("\0x", 2), {}, std::nullopt,
       std::errc::invalid_argument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_file(c.path, c.options);
    if (c.bytes) {
      ASSERT_TRUE(read) << read.error().message();
      EXPECT_EQ(*read, *c.bytes);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.error);
    }
  }
  // From the start, whatever the descriptor's offset, and leaving it alone.
  FileDescriptor fd(::open((folder_ / "small").c_str(), O_RDONLY | O_CLOEXEC));
  // The offset is moved to 6: a from_start read still returns the whole text, and the plain read
  // after it returns "text", so the first read left the offset at 6.
  ASSERT_EQ(::lseek(fd.get(), 6, SEEK_SET), 6);
  ReadOptions from_start;
  from_start.from_start = true;
  EXPECT_EQ(read_all(fd.get(), from_start).value(), "small text");
  EXPECT_EQ(read_all(fd.get()).value(), "text");
}

// at_most counts the bytes already held: with 10 held, a cap of 1000 adds 990, and a cap of 10
// adds none.
TEST_F(AtomicFile, ReadingOnAfterTheBytesAlreadyRead) {
  const std::string big(200000, 'b');
  write_text_file(folder_ / "big", big);
  // The size hint only sizes the buffer: too small, right or too large, the
  // bytes are the file's, after the ones held, up to `at_most` in all.
  struct Case {
    const char* name;
    std::uint64_t size_hint;
    std::optional<std::size_t> at_most;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"no hint, to the end", 0, std::nullopt, big.size()},
      {"a hint too small", 100, std::nullopt, big.size()},
      {"the right hint", big.size(), std::nullopt, big.size()},
      {"a hint too large", big.size() * 3, std::nullopt, big.size()},
      {"stopped at the limit", big.size(), 1000, 1000},
      {"nothing more past the limit", big.size(), 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileDescriptor fd(::open((folder_ / "big").c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    ReadOptions first;
    first.at_most = 10;
    ASSERT_TRUE(read_appending(fd.get(), bytes, c.size_hint, first));
    ASSERT_EQ(bytes, big.substr(0, 10));
    ReadOptions rest;
    rest.at_most = c.at_most;
    ASSERT_TRUE(read_appending(fd.get(), bytes, c.size_hint, rest));
    EXPECT_EQ(bytes, big.substr(0, c.expected));
  }
  // A failed read keeps what was held.
  FileDescriptor folder(::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string held = "held";
  // A folder descriptor cannot be read; the error is is_a_directory and the held text is
  // untouched.
  auto read = read_appending(folder.get(), held, 0);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), std::errc::is_a_directory);
  EXPECT_EQ(held, "held");
}

TEST_F(AtomicFile, StreamedContentReplacesTheFileWhole) {
  write_text_file(folder_ / "index", "old");
  // Small pieces are gathered, a piece larger than the buffer goes straight
  // through; the order of the bytes is kept across both.
  const std::string large(3 << 20, 'x');
  std::uint64_t written = 0;
  auto replaced = replace_file_with(folder_ / "index", [&](FileSink& sink) {
    sink.write("head ");
    sink.put('1');
    sink.write(large);
    sink.write(" tail");
    written = sink.written();
    return std::error_code();
  });
  ASSERT_TRUE(replaced.has_value());
  // written counts every byte handed to the sink: 5 + 1 + 3145728 + 5.
  EXPECT_EQ(written, 5 + 1 + large.size() + 5);
  EXPECT_EQ(read_text_file(folder_ / "index"), "head 1" + large + " tail");

  // Content that gives up, or throws, leaves the old file and no temp file.
  auto refused = replace_file_with(folder_ / "index", [](FileSink& sink) {
    sink.write("partial");
    return std::make_error_code(std::errc::no_space_on_device);
  });
  ASSERT_FALSE(refused.has_value());
  // An error returned by the content callback is reported at the Write step with that same code.
  EXPECT_EQ(refused.error().step, FileStep::Write);
  EXPECT_EQ(refused.error().code, std::make_error_code(std::errc::no_space_on_device));
  // A throw passes out of replace_file_with unchanged; the checks below show the old file stays
  // and no temp file remains.
  EXPECT_THROW((void)replace_file_with(folder_ / "index",
                                       [](FileSink& sink) -> std::error_code {
                                         sink.write("partial");
                                         throw std::runtime_error("stop");
                                       }),
               std::runtime_error);
  EXPECT_EQ(read_text_file(folder_ / "index"), "head 1" + large + " tail");
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"index"});
}

TEST_F(AtomicFile, MappedFilesOutliveTheirReplacement) {
  write_text_file(folder_ / "index", "first version");
  // The per-thread counter of files opened for reading rises by one for this mapping.
  const auto opened = files_opened_for_reading().this_thread;
  auto mapped = map_file(folder_ / "index");
  ASSERT_TRUE(mapped.has_value());
  EXPECT_EQ(files_opened_for_reading().this_thread, opened + 1);
  EXPECT_EQ(mapped->view(), "first version");
  auto identity = file_identity(folder_ / "index");
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(*identity, mapped->identity());

  // Replaced by rename: the mapping still shows what it mapped, and the
  // file's identity tells the two apart.
  ASSERT_TRUE(write_file_atomically(folder_ / "index", "second version").has_value());
  // A rename puts a new file at the path, so the mapping keeps the old bytes and the identities
  // differ.
  EXPECT_EQ(mapped->view(), "first version");
  EXPECT_NE(*file_identity(folder_ / "index"), mapped->identity());

  MappedFile moved = std::move(*mapped);
  EXPECT_EQ(moved.view(), "first version");
  // A moved-from mapping shows an empty view.
  EXPECT_TRUE(mapped->view().empty());

  write_text_file(folder_ / "empty", "");
  auto empty = map_file(folder_ / "empty");
  ASSERT_TRUE(empty.has_value());
  // An empty file maps to an empty view rather than failing.
  EXPECT_TRUE(empty->view().empty());
  EXPECT_EQ(map_file(folder_.path()).error().value(), EISDIR);
  EXPECT_EQ(map_file(folder_ / "missing").error().value(), ENOENT);
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  // A folder, a missing file and a FIFO each give their own errno value.
  EXPECT_EQ(map_file(folder_ / "fifo").error().value(), EINVAL);
}

TEST_F(AtomicFile, OpenForWritingNeverFollowsALink) {
  write_text_file(folder_ / "target", "kept");
  fs::create_symlink(folder_ / "target", folder_ / "link");
  auto through_link = open_for_writing(folder_ / "link");
  ASSERT_FALSE(through_link);
  // A link at the path is refused with ELOOP and its target keeps "kept".
  EXPECT_EQ(through_link.error().value(), ELOOP);
  EXPECT_EQ(read_text_file(folder_ / "target"), "kept");

  write_text_file(folder_ / "file", "longer old content");
  // Opening an existing file truncates it, so writing "new" leaves only "new".
  auto truncated = open_for_writing(folder_ / "file");
  ASSERT_TRUE(truncated);
  ASSERT_EQ(write_all(truncated->get(), "new"), 0);
  ASSERT_EQ(truncated->close(), 0);
  EXPECT_EQ(read_text_file(folder_ / "file"), "new");

  WriteOpenOptions fresh;
  fresh.must_not_exist = true;
  EXPECT_EQ(open_for_writing(folder_ / "file", fresh).error(), std::errc::file_exists);
  // With must_not_exist, both the file and the link count as existing.
  EXPECT_EQ(open_for_writing(folder_ / "link", fresh).error(), std::errc::file_exists);
  EXPECT_EQ(open_for_writing(folder_ / std::string("a\0b", 3)).error().value(), EINVAL);
}

TEST_F(AtomicFile, UniquelyNamedFilesAreNewEachTime) {
  // Six random characters sit between prefix and suffix; each call creates a new, empty file.
  auto first = create_uniquely_named_file(folder_.path(), "brelto-template-", 6, ".zip");
  auto second = create_uniquely_named_file(folder_.path(), "brelto-template-", 6, ".zip");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first->path, second->path);
  const std::string name = first->path.filename().string();
  EXPECT_EQ(name.size(), std::string("brelto-template-XXXXXX.zip").size());
  EXPECT_TRUE(name.starts_with("brelto-template-") && name.ends_with(".zip")) << name;
  EXPECT_EQ(fs::file_size(first->path), 0u);
  // In a missing folder no file can be made, so the call fails.
  EXPECT_FALSE(create_uniquely_named_file(folder_ / "missing", "x", 6, ""));
}

TEST_F(AtomicFile, FoldersBelowARootAreNeverMadeThroughALink) {
  // Returns an error code false on success; "." parts are skipped, and folders already there are
  // no error.
  ASSERT_FALSE(create_folders_below(folder_.path(), "a/./b/c"));
  EXPECT_TRUE(fs::is_directory(folder_ / "a/b/c"));
  ASSERT_FALSE(create_folders_below(folder_.path(), "a/b"));

  fs::create_directories(folder_ / "outside");
  fs::create_directory_symlink(folder_ / "outside", folder_ / "a/link");
  // A link along the way, even to a folder, gives ENOTDIR and nothing is made in "outside".
  EXPECT_EQ(create_folders_below(folder_.path(), "a/link/x").value(), ENOTDIR);
  write_text_file(folder_ / "a/file", "");
  // A plain file along the way also gives ENOTDIR.
  EXPECT_EQ(create_folders_below(folder_.path(), "a/file/x").value(), ENOTDIR);
  EXPECT_TRUE(fs::is_empty(folder_ / "outside"));
}

}  // namespace
}  // namespace brelto
