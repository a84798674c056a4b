// One rename transaction step by step: the folder, the names, staging, the
// record, the commits (exact and numbered), the roll-back and the release.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "renames/rename_recovery.hpp"
#include "transaction_test_support.hpp"

namespace brelto::renames::txn_testing {
namespace {

using Strings = std::vector<std::string>;

bool is_uuid_v4(const std::string& text) {
  if (text.size() != 36 || text[14] != '4' || std::string("89ab").find(text[19]) == std::string::npos) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (text[i] == '-')) return false;
    if (!dash && std::string("0123456789abcdef").find(text[i]) == std::string::npos) return false;
  }
  return true;
}

// A note in the vault, its transaction folder and handle, ready to commit.
struct OpenRename {
  TxnVault v;
  fs::path note;
  RenameTxnDir dir;
  RenameTransactionHandle handle;

  explicit OpenRename(const std::string& relative = "note.md", const std::string& content = "old content")
      : note(v.vault / relative), dir(*rename_txn_dir(v.vault)) {
    put(note, content);
    handle = *prepare_rename_transaction(dir.path(), note.string(), note);
  }

  StagedFile stage(const std::string& content = "new content") { return *stage_rename_file(dir.path(), content); }
};

TEST(RenameTransaction, RecordIsCompactInFieldOrderAndReadsBackInAnyOrder) {
  const RenameTransaction record{R"(C:\Users\a b\note.md)", "/v/x y/new \"q\".md", "/v/.brelto-rename-txn/u.bak"};
  const std::string text = encode_rename_transaction(record);
  EXPECT_EQ(text, R"({"old_path":"C:\\Users\\a b\\note.md","new_path":"/v/x y/new \"q\".md",)"
                  R"("backup_path":"/v/.brelto-rename-txn/u.bak"})");
  EXPECT_EQ(parse_rename_transaction(text), record);
  EXPECT_EQ(parse_rename_transaction(R"( {"backup_path":"c","unknown":{"a":[1]},"new_path":"b","old_path":"a"} )"),
            (RenameTransaction{"a", "b", "c"}));
  for (const char* bad : {R"({"old_path":"a","new_path":"b"})", R"({"old_path":"a","new_path":"b","backup_path":"c","new_path":"d"})",
                          R"({"old_path":"a","new_path":"b","backup_path":null})", "", R"({"old_path":"a")"}) {
    EXPECT_FALSE(parse_rename_transaction(bad)) << bad;
  }
}

TEST(RenameTransaction, TheFolderIsMadeWithItsParentsAndGoesWhenEmpty) {
  TxnVault v;
  const fs::path deep = v.vault / "a" / "b";
  {
    auto dir = rename_txn_dir(deep);
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->path(), deep / ".brelto-rename-txn");
    EXPECT_TRUE(fs::is_directory(dir->path()));
    RenameTxnDir moved(std::move(*dir));
    EXPECT_TRUE(fs::is_directory(moved.path()));
  }
  EXPECT_FALSE(present(deep / ".brelto-rename-txn"));
  {
    auto dir = rename_txn_dir(v.vault);
    put(dir->path() / "left.bak", "x");
  }
  EXPECT_EQ(v.txn_names(), Strings{"left.bak"});
  // Only an empty folder is removed, never a file of that name.
  put(v.root / "file", "kept");
  release_rename_txn_dir(v.root / "file");
  EXPECT_EQ(text_of(v.root / "file"), "kept");

  auto refused = rename_txn_dir(v.root / "file");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Failed to create rename transaction dir " + (v.root / "file" / ".brelto-rename-txn").string() +
                ": Not a directory");
}

TEST(RenameTransaction, PreparingNamesTwoDifferentUuidsAndWritesNothing) {
  TxnVault v;
  auto handle = prepare_rename_transaction(v.txn, "/old text", v.vault / "source.md");
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->txn_dir, v.txn);
  EXPECT_EQ(handle->backup_path.parent_path(), v.txn);
  EXPECT_EQ(handle->record_path.parent_path(), v.txn);
  EXPECT_EQ(handle->backup_path.extension(), ".bak");
  EXPECT_EQ(handle->record_path.extension(), ".json");
  EXPECT_TRUE(is_uuid_v4(handle->backup_path.stem().string())) << handle->backup_path;
  EXPECT_TRUE(is_uuid_v4(handle->record_path.stem().string())) << handle->record_path;
  EXPECT_NE(handle->backup_path.stem(), handle->record_path.stem());
  EXPECT_EQ(handle->old_path, "/old text");
  EXPECT_EQ(handle->source_path, v.vault / "source.md");
  EXPECT_FALSE(present(v.txn));
}

TEST(RenameTransaction, StagedFilesHoldTheContentUnderFreshNames) {
  TxnVault v;
  fs::create_directories(v.txn);
  ::umask(022);
  std::vector<StagedFile> staged;
  for (int i = 0; i < 20; ++i) {
    auto file = stage_rename_file(v.txn, "content " + std::to_string(i));
    ASSERT_TRUE(file);
    EXPECT_TRUE(is_staged_file_name(file->path().filename().string())) << file->path();
    EXPECT_EQ(text_of(file->path()), "content " + std::to_string(i));
    staged.push_back(std::move(*file));
  }
  EXPECT_EQ(v.txn_names().size(), 20u);
  // A staged file becomes the note: it gets a plain new file's mode.
  EXPECT_EQ(fs::status(staged[0].path()).permissions(), fs::perms(0644));
  staged.erase(staged.begin(), staged.begin() + 10);
  EXPECT_EQ(v.txn_names().size(), 10u);
  StagedFile kept = std::move(staged[0]);
  staged[1] = std::move(staged[2]);  // the one assigned over goes
  EXPECT_EQ(v.txn_names().size(), 9u);
  staged.clear();
  kept.discard();
  EXPECT_TRUE(v.txn_names().empty());

  auto refused = stage_rename_file(v.vault / "missing", "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to create staged rename file: No such file or directory");

  for (const char* name : {".tmpAbc123", ".tmpZZZZZZ"}) EXPECT_TRUE(is_staged_file_name(name)) << name;
  for (const char* name : {".tmpAbc12", ".tmpAbc1234", "tmpAbc1234", ".TMPAbc123", ".tmpAb-123", ".tmpAb\xc3\xa9"
                           "12"}) {
    EXPECT_FALSE(is_staged_file_name(name)) << name;
  }
}

TEST(RenameTransaction, ExactCommitMovesTheNoteAndKeepsRecordAndBackupUntilRelease) {
  OpenRename r;
  const fs::path target = r.v.vault / "dir" / "renamed.md";
  fs::create_directories(target.parent_path());
  {
    auto committed = commit_staged_rename(r.handle, r.stage(), target);
    ASSERT_TRUE(committed) << committed.error();
    EXPECT_EQ(committed->new_path(), target);
    EXPECT_EQ(committed->record_path(), r.handle.record_path);
    EXPECT_EQ(committed->backup_path(), r.handle.backup_path);
    EXPECT_EQ(committed->txn_dir(), r.v.txn);
    EXPECT_EQ(text_of(target), "new content");
    EXPECT_FALSE(present(r.note));
    EXPECT_EQ(text_of(r.handle.backup_path), "old content");
    EXPECT_EQ(text_of(r.handle.record_path),
              R"({"old_path":")" + r.note.string() + R"(","new_path":")" + target.string() + R"(","backup_path":")" +
                  r.handle.backup_path.string() + R"("})");
    EXPECT_EQ(r.v.txn_names().size(), 2u);
    CommittedRename moved(std::move(*committed));
    EXPECT_EQ(r.v.txn_names().size(), 2u);
  }
  EXPECT_FALSE(present(r.v.txn));
  EXPECT_EQ(text_of(target), "new content");
  // Letting go of the folder afterwards changes nothing.
  RenameTxnDir released = std::move(r.dir);
}

// A rename killed after its commit (record and backup never released) is
// completed by the next recovery, which also clears a stray staged file.
TEST(RenameTransaction, ACommittedRenameThatWasNeverReleasedIsCompletedByRecovery) {
  OpenRename r;
  const fs::path target = r.v.vault / "renamed.md";
  auto committed = commit_staged_rename(r.handle, r.stage(), target);
  ASSERT_TRUE(committed);
  put(r.v.txn / ".tmpKILLED", "stray");
  ASSERT_TRUE(recover_rename_transactions(r.v.vault));
  EXPECT_EQ(text_of(target), "new content");
  EXPECT_FALSE(present(r.note));
  EXPECT_FALSE(present(r.v.txn));
}

TEST(RenameTransaction, ExactCommitToATakenNameLeavesTheNoteWhereItWas) {
  OpenRename r;
  const fs::path target = r.v.vault / "other.md";
  put(target, "another note");
  auto committed = commit_staged_rename(r.handle, r.stage(), target);
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error(), "A note with that name already exists");
  EXPECT_EQ(text_of(r.note), "old content");
  EXPECT_EQ(text_of(target), "another note");
  EXPECT_TRUE(r.v.txn_names().empty()) << "no record, no backup, no staged file";
  // The folder goes with the rename's hold on it.
  { RenameTxnDir released = std::move(r.dir); }
  EXPECT_FALSE(present(r.v.txn));
}

// A taken target is refused before anything is journalled: a record naming
// it, left by a kill before the roll-back, would let the next recovery take
// the other file for the completed rename and drop the note's backup. Here
// the record cannot be written at all, so only a refusal that comes first
// answers "already exists".
TEST(RenameTransaction, ATakenTargetIsRefusedBeforeTheRecordIsWritten) {
  OpenRename r;
  const fs::path target = r.v.vault / "other.md";
  put(target, "another note");
  fs::create_directories(r.handle.record_path);
  auto committed = commit_staged_rename(r.handle, r.stage(), target);
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error(), "A note with that name already exists");
  EXPECT_EQ(text_of(r.note), "old content");
  EXPECT_EQ(text_of(target), "another note");
  EXPECT_EQ(r.v.txn_names(), Strings{r.handle.record_path.filename().string()}) << "no staged file, no backup";
}

// The note's own old name is free once the note is in the backup, also
// when the names before it are taken.
TEST(RenameTransaction, UniqueCommitCanLandOnTheNotesOwnName) {
  OpenRename r("into/note_2.md", "the note");
  put(r.v.vault / "into" / "note.md", "another note");
  auto committed = commit_staged_rename_unique(r.handle, r.stage(), "note.md", r.v.vault / "into");
  ASSERT_TRUE(committed) << committed.error();
  EXPECT_EQ(committed->new_path(), r.note);
  EXPECT_EQ(text_of(r.note), "new content");
  EXPECT_EQ(text_of(r.v.vault / "into" / "note.md"), "another note");
}

TEST(RenameTransaction, ALetterCaseOnlyRenameSucceeds) {
  OpenRename r("note.md");
  const fs::path target = r.v.vault / "Note.md";
  auto committed = commit_staged_rename(r.handle, r.stage("same"), target);
  ASSERT_TRUE(committed) << committed.error();
  release_committed_rename(*committed);
  EXPECT_EQ(test_support::names_in(r.v.vault), Strings{"Note.md"});
  EXPECT_EQ(text_of(target), "same");
}

TEST(RenameTransaction, OtherFailuresOfTheCommitsPutTheNoteBack) {
  {
    OpenRename r;
    const fs::path target = r.v.vault / "missing" / "n.md";
    auto committed = commit_staged_rename(r.handle, r.stage(), target);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error(),
              "Failed to rename " + r.note.string() + " to " + target.string() + ": No such file or directory");
    EXPECT_EQ(text_of(r.note), "old content");
    EXPECT_TRUE(r.v.txn_names().empty());
  }
  {
    OpenRename r;
    const fs::path folder = r.v.vault / "missing";
    auto committed = commit_staged_rename_unique(r.handle, r.stage(), "n.md", folder);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error(), "Failed to create " + (folder / "n.md").string() + ": No such file or directory");
    EXPECT_EQ(text_of(r.note), "old content");
    EXPECT_TRUE(r.v.txn_names().empty());
  }
  {
    // The note is gone before the commit: nothing to move into the backup.
    // The record stays for the next recovery, which drops it.
    OpenRename r;
    fs::remove(r.note);
    auto committed = commit_staged_rename(r.handle, r.stage(), r.v.vault / "n.md");
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error(), "Failed to move " + r.note.string() + " into rename backup " +
                                     r.handle.backup_path.string() + ": No such file or directory");
    EXPECT_EQ(r.v.txn_names(), Strings{r.handle.record_path.filename().string()});
    ASSERT_TRUE(recover_rename_transactions(r.v.vault));
    EXPECT_FALSE(present(r.v.txn));
    EXPECT_FALSE(present(r.v.vault / "n.md"));
  }
  {
    // The record cannot be written: nothing is moved.
    OpenRename r;
    RenameTransactionHandle handle = r.handle;
    handle.record_path = r.v.txn / "missing" / "r.json";
    auto committed = commit_staged_rename(handle, r.stage(), r.v.vault / "n.md");
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error(),
              "Failed to write rename transaction " + handle.record_path.string() + ": No such file or directory");
    EXPECT_EQ(text_of(r.note), "old content");
    EXPECT_TRUE(r.v.txn_names().empty());
  }
}

TEST(RenameTransaction, UniqueCommitTakesTheFirstFreeNumberedName) {
  struct Case {
    std::string file_name;
    Strings taken;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"note.md", {"note.md", "note_2.md"}, "note_3.md"},
      {"note.md", {"note_2.md"}, "note.md"},
      {"inbox", {"inbox"}, "inbox_2"},
      {".journal", {".journal"}, ".journal_2"},
      {"Meeting notes.md", {"Meeting notes.md", "Meeting notes_2.md", "Meeting notes_3.md"}, "Meeting notes_4.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name);
    OpenRename r("source.md");
    const fs::path folder = r.v.vault / "into";
    for (const auto& name : c.taken) put(folder / name, "taken " + name);
    auto committed = commit_staged_rename_unique(r.handle, r.stage(), c.file_name, folder);
    ASSERT_TRUE(committed) << committed.error();
    EXPECT_EQ(committed->new_path(), folder / c.expected);
    EXPECT_EQ(text_of(folder / c.expected), "new content");
    for (const auto& name : c.taken) EXPECT_EQ(text_of(folder / name), "taken " + name);
    EXPECT_FALSE(present(r.note));
    // The record names the candidate that was taken in the end.
    auto record = parse_rename_transaction(text_of(r.handle.record_path));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->new_path, (folder / c.expected).string());
    Strings left{r.handle.backup_path.filename().string(), r.handle.record_path.filename().string()};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(r.v.txn_names(), left);
  }
}

TEST(RenameTransaction, NumberedFileNames) {
  struct Case {
    std::string name;
    unsigned long long n;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"Meeting notes.md", 1, "Meeting notes.md"}, {"Meeting notes.md", 2, "Meeting notes_2.md"},
      {"inbox", 3, "inbox_3"},                     {".journal", 2, ".journal_2"},
      {".journal.md", 2, ".journal_2.md"},         {"a.tar.gz", 2, "a.tar_2.gz"},
      {"draft.", 2, "draft_2."},                   {"..", 2, ".._2"},
      {"", 2, "_2"},                               {"x.md", 18446744073709551615ull, "x_18446744073709551615.md"},
      {"caf\xc3\xa9.md", 10, "caf\xc3\xa9_10.md"}, {"bad\xff.md", 2, "bad\xef\xbf\xbd_2.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_file_name(c.name, c.n), c.expected) << c.name << " " << c.n;
}

// After a failed final move the roll-back first makes the record name the
// old path as its new one. When the restore then fails too, the target
// (another note) must not pass for a completed rename at the next recovery.
TEST(RenameTransaction, ARollBackWhoseRestoreFailsLeavesARecordThatPutsTheNoteBack) {
  OpenRename r("sub/note.md", "the note");
  const fs::path other = r.v.vault / "other.md";
  put(other, "another note");
  ASSERT_TRUE(write_rename_transaction(r.handle, other));
  ASSERT_FALSE(present(r.note));
  // The old folder is replaced by a file: the backup cannot go back.
  fs::remove(r.note.parent_path());
  put(r.note.parent_path(), "in the way");
  auto rolled_back = roll_back_rename_transaction(r.handle);
  ASSERT_FALSE(rolled_back);
  EXPECT_EQ(rolled_back.error(), "Failed to restore " + r.note.string() + " from " + r.handle.backup_path.string() +
                                     ": Not a directory");
  auto record = parse_rename_transaction(text_of(r.handle.record_path));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->new_path, r.note.string());
  EXPECT_EQ(text_of(r.handle.backup_path), "the note");

  fs::remove(r.note.parent_path());
  ASSERT_TRUE(recover_rename_transactions(r.v.vault));
  EXPECT_EQ(text_of(r.note), "the note");
  EXPECT_EQ(text_of(other), "another note");
  EXPECT_FALSE(present(r.v.txn));
}

}  // namespace
}  // namespace brelto::renames::txn_testing
