/*
 * Tests the note writers on real files. save_note_checked and create_note_file write a temp file
 * beside the note and rename it into place, checking the target and the tripwire first, and create
 * refuses any name that already exists. ScopedBeforeRenameHook runs between the finished temp file
 * and the rename, so a test can fail the rename there, inspect the temp file, race another writer
 * or end the process.
 */
#include "note_file/note_write.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file_testing.hpp"
#include "brelto-vault/note_file/note_file_test_support.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;
using namespace note_testing;

// Wraps an errno value as a system error_code, the form the hook returns and note_write_error
// takes.
std::error_code os_error(int err) { return {err, std::system_category()}; }

class NoteWrite : public ::testing::Test {
 protected:
  // Lists the names in a folder, so a test can see whether temp files were left behind.
  std::vector<std::string> entries(const fs::path& folder) { return test_support::names_in(folder); }

  TempFolder folder_{"brelto-note-write"};
};

TEST_F(NoteWrite, SaveCreatesFoldersWritesThroughLinksAndKeepsTheMode) {
  ASSERT_TRUE(note_file::save_note_checked(folder_ / "new" / "sub" / "n.md", "# N\n").has_value());
  EXPECT_EQ(read_text_file(folder_ / "new" / "sub" / "n.md"), "# N\n");

  const fs::path real = folder_ / "real.md";
  write_text_file(real, "old");
  ::chmod(real.c_str(), 0600);
  fs::create_symlink("real.md", folder_ / "link.md");
  // Saving through the link replaces the target's content but leaves the link itself a link, and
  // the 0600 mode survives the rewrite.
  ASSERT_TRUE(note_file::save_note_checked(folder_ / "link.md", "new").has_value());
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.md"));
  EXPECT_EQ(read_text_file(real), "new");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0600));
  // Only these three names appear, so no temp file is left beside the note.
  EXPECT_EQ(entries(folder_.path()), (std::vector<std::string>{"link.md", "new", "real.md"}));
}

TEST_F(NoteWrite, TargetChecks) {
  const fs::path note = folder_ / "ro.md";
  write_text_file(note, "keep");
  ::chmod(note.c_str(), 0444);
  // The 0444 note is refused with a read-only message rather than a generic write failure.
  auto saved = note_file::save_note_checked(note, "changed");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "File is read-only: " + note.string());
  EXPECT_EQ(read_text_file(note), "keep");

  // The error names the missing parent folder, not the note path.
  auto checked = note_file::check_note_target(folder_ / "missing" / "n.md", "caller.md");
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), "Parent directory does not exist: " + (folder_ / "missing").string());
}

TEST_F(NoteWrite, ErrorTexts) {
  EXPECT_EQ(note_file::note_write_error("create", "/v/a.md", os_error(ENOSPC)),
            "Failed to create /v/a.md: No space left on device");
  // EINVAL on save gets a longer text with advice; ENOSPC above keeps the short "Failed to <verb>
  // <path>: <message>" form.
  EXPECT_EQ(note_file::note_write_error("save", "/v/a.md", os_error(EINVAL)),
            "Failed to save note: the path is invalid on this platform. Rename the note or move it to a valid "
            "folder, then try again. Path: /v/a.md");

  // A NUL byte would cut the path short at the system call.
  write_text_file(folder_ / "a", "other file");
  // Both writers report the embedded NUL as EINVAL and leave untouched the file "a" that the
  // cut-short path would name.
  const fs::path with_nul = (folder_ / "a").string() + std::string("\0b.md", 5);
  EXPECT_EQ(note_file::save_note_checked(with_nul, "x").error(), note_file::note_write_error("save", with_nul, os_error(EINVAL)));
  EXPECT_EQ(note_file::create_note_file(with_nul, "x").error(), note_file::note_write_error("create", with_nul, os_error(EINVAL)));
  EXPECT_EQ(read_text_file(folder_ / "a"), "other file");
}

TEST_F(NoteWrite, TripwireRefusesBeforeAnyWrite) {
  const fs::path note = folder_ / "deep" / "n.md";
  // Six hundred backslashes before '*' make 601 bytes with no old file to compare, which the
  // escape rule refuses.
  auto refused = note_file::save_note_checked(note, std::string(600, '\\') + "*");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            R"(brelto_tripwire: escape-explosion {"rule":"escape-explosion","bytes_before":0,"bytes_after":601,)"
            R"("longest_run":600,"runaway_escape_run":600,"old_longest_run":0,"old_runaway_escape_run":0})");
  EXPECT_FALSE(fs::exists(note));
  EXPECT_TRUE(fs::is_directory(folder_ / "deep"));  // folders made first stay

  // A run of 510 stays under the rule, so this save succeeds and creates the note.
  EXPECT_TRUE(note_file::save_note_checked(note, std::string(510, '\\') + "*").has_value());  // 511 bytes

  // Measured against the note on disk.
  write_text_file(note, std::string(300, '\\') + "*");
  EXPECT_TRUE(note_file::save_note_checked(note, std::string(599, '\\') + "*").has_value());
  // This restores the 300 run that the save above replaced with a 599 run, so both saves are
  // measured against the same old note; the refused save leaves that note in place.
  write_text_file(note, std::string(300, '\\') + "*");
  EXPECT_FALSE(note_file::save_note_checked(note, std::string(600, '\\') + "*").has_value());
  EXPECT_EQ(read_text_file(note), std::string(300, '\\') + "*");
}

TEST_F(NoteWrite, AccessDeniedIsRetriedFourTimes) {
  struct Case {
    int error;
    int failures;
    int expected_attempts;
    bool succeeds;
  };
  // EACCES and EPERM are retried up to four times, five attempts in all; after that, or at once on
  // another error such as EIO, the last error is reported. So two failures give three attempts and
  // a successful save.
  const Case cases[] = {
      {EACCES, 2, 3, true},
      {EPERM, 4, 5, true},
      {EACCES, 100, 5, false},
      {EIO, 100, 1, false},
  };
  const fs::path note = folder_ / "n.md";
  for (const auto& c : cases) {
    write_text_file(note, "old");
    int attempts = 0;
    // A non-empty error_code from the hook fails that attempt; an empty one lets the rename go
    // ahead.
    detail::ScopedBeforeRenameHook hook(
        [&](const fs::path&) { return ++attempts <= c.failures ? os_error(c.error) : std::error_code(); });
    auto saved = note_file::save_note_checked(note, "new");
    EXPECT_EQ(attempts, c.expected_attempts) << c.error;
    EXPECT_EQ(saved.has_value(), c.succeeds) << c.error;
    if (!c.succeeds) {
      EXPECT_EQ(saved.error(), "Failed to save " + note.string() + ": " + os_error(c.error).message());
    }
    EXPECT_EQ(read_text_file(note), c.succeeds ? "new" : "old");
    // Even after five failed attempts, only the note remains in the folder.
    EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"n.md"});  // no temp file left
  }
}

TEST_F(NoteWrite, SaveInterruptedBeforeTheRenameKeepsTheOldNote) {
  const fs::path note = folder_ / "n.md";
  write_text_file(note, "the old note");
  std::string temp_content;
  std::string note_content;
  // The hook receives the temp file's path, so it can read both files at the last moment before
  // the rename.
  detail::ScopedBeforeRenameHook hook([&](const fs::path& temp) {
    temp_content = read_text_file(temp);
    note_content = read_text_file(note);
    return os_error(EIO);
  });
  auto saved = note_file::save_note_checked(note, "the new note");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(temp_content, "the new note");  // fully written beside it
  EXPECT_EQ(note_content, "the old note");
  EXPECT_EQ(read_text_file(note), "the old note");
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"n.md"});
}

TEST_F(NoteWrite, CrashBeforeTheRenameKeepsTheOldNote) {
  const fs::path note = folder_ / "n.md";
  write_text_file(note, "the old note");
  // The child ends inside the hook with _exit, which skips any cleanup, standing for a crash after
  // the temp file is written and before the rename.
  const pid_t child = ::fork();
  if (child == 0) {
    detail::ScopedBeforeRenameHook hook([](const fs::path&) -> std::error_code { ::_exit(0); });
    (void)note_file::save_note_checked(note, "the new note");
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exit code 0 proves that the hook ran; code 1 would mean the save returned without reaching the
  // rename.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_text_file(note), "the old note");
  // What the crash left: the note and one finished temp file, hidden by its dot.
  const auto names = entries(folder_.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "n.md");
  EXPECT_TRUE(names[0].starts_with(".n.md.")) << names[0];
  EXPECT_EQ(read_text_file(folder_ / names[0]), "the new note");
}

TEST_F(NoteWrite, CreateStampsTheIdentity) {
  const fs::path note = folder_ / "a" / "b" / "new.md";
  ASSERT_TRUE(note_file::create_note_file(note, "# Hello").has_value());
  const std::string written = read_text_file(note);
  EXPECT_TRUE(written.starts_with("---\n_id: ")) << written;
  // Gets the same frontmatter as stamp_new_note_frontmatter, written into folders a/b that are
  // made on the way.
  EXPECT_TRUE(mask_times(written).ends_with("\n_date: \"<time>\"\n_modified: \"<time>\"\n---\n# Hello")) << written;

  ASSERT_TRUE(note_file::create_note_file(folder_ / "open.md", "---\nno end").has_value());
  // Unclosed frontmatter gets no identity and is written as given.
  EXPECT_EQ(read_text_file(folder_ / "open.md"), "---\nno end");
}

TEST_F(NoteWrite, CreateNeverReplaces) {
  write_text_file(folder_ / "n.md", "existing");
  fs::create_symlink("nowhere.md", folder_ / "dangling.md");
  // A dangling link counts as an existing name, and creating through it must not create its
  // target.
  for (const char* name : {"n.md", "dangling.md"}) {
    auto created = note_file::create_note_file(folder_ / name, "new");
    ASSERT_FALSE(created.has_value()) << name;
    EXPECT_EQ(created.error(), "File already exists: " + (folder_ / name).string());
  }
  EXPECT_EQ(read_text_file(folder_ / "n.md"), "existing");
  EXPECT_FALSE(fs::exists(folder_ / "nowhere.md"));

  // Another writer gets there between the check and the move into place.
  detail::ScopedBeforeRenameHook hook([&](const fs::path&) {
    write_text_file(folder_ / "race.md", "theirs");
    return std::error_code();
  });
  // The other writer appears inside the hook, after create's existence check and before its
  // rename, so only the move into place can catch it.
  auto raced = note_file::create_note_file(folder_ / "race.md", "mine");
  ASSERT_FALSE(raced.has_value());
  EXPECT_EQ(raced.error(), "File already exists: " + (folder_ / "race.md").string());
  EXPECT_EQ(read_text_file(folder_ / "race.md"), "theirs");
  // The losing temp file is gone, and only the three names remain.
  EXPECT_EQ(entries(folder_.path()), (std::vector<std::string>{"dangling.md", "n.md", "race.md"}));
}

TEST_F(NoteWrite, FailedCreateLeavesNothingBehind) {
  {
    detail::ScopedBeforeRenameHook hook([](const fs::path&) { return os_error(ENOSPC); });
    auto created = note_file::create_note_file(folder_ / "n.md", "text");
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), "Failed to create " + (folder_ / "n.md").string() + ": No space left on device");
  }
  // 70000 repeated bytes trip the repeat rule, whose limit with no old text is a run of 65536, so
  // nothing is created.
  auto refused = note_file::create_note_file(folder_ / "big.md", std::string(70000, 'z'));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("brelto_tripwire: repeat-explosion {")) << refused.error();
  // Neither the failed rename nor the tripwire refusal leaves a temp file or a note behind.
  EXPECT_TRUE(entries(folder_.path()).empty());
}

TEST_F(NoteWrite, AtomicRewriteForDirectWriters) {
  const fs::path note = folder_ / "n.md";
  write_text_file(note, "old");
  const ino_t before = inode_of(note);
  ASSERT_TRUE(note_file::write_note_atomically(note, "new").has_value());
  EXPECT_EQ(read_text_file(note), "new");
  // The new inode shows that the note was replaced by rename rather than rewritten in place.
  EXPECT_NE(inode_of(note), before);
  // This writer returns a bare std::errc instead of a message and does not create missing parent
  // folders.
  EXPECT_EQ(note_file::write_note_atomically(folder_ / "no" / "n.md", "x").error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace brelto::vault
