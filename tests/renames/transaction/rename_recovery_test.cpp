// Recovery of the rename transaction folder, from on-disk states built
// directly: every row of the settling table, records that are not records,
// records that point elsewhere, stray staged files and the folder itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "renames/rename_recovery.hpp"
#include "transaction_test_support.hpp"
#include "vault/scan/vault_scan.hpp"

namespace brelto::renames::txn_testing {
namespace {

using Strings = std::vector<std::string>;

// One on-disk state: the note's old and new paths, which of record, backup,
// new and old file exist, and what recovery must leave.
struct SettleCase {
  std::string label;
  bool backup = true;
  bool new_file = false;
  bool old_file = false;
  bool old_folder = true;
  // Afterwards: where the note's bytes are, and whether the folder is gone.
  std::string expect_old;  // content at the old path, "" = nothing there
  std::string expect_new;  // content at the new path, "" = nothing there
};

TEST(RenameRecovery, SettlesEveryStateOfOneRecord) {
  const std::vector<SettleCase> cases{
      {"record alone, note untouched at old path", false, false, true, true, "old note", ""},
      {"record alone, nothing anywhere", false, false, false, true, "", ""},
      {"completed rename: backup dropped", true, true, false, true, "", "new note"},
      {"completed rename, old path taken again", true, true, true, true, "old note", "new note"},
      {"new missing, old present: old kept, backup dropped", true, false, true, true, "old note", ""},
      {"backed up: note put back", true, false, false, true, "backup", ""},
      {"backed up, old folder gone: folder made, note put back", true, false, false, false, "backup", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TxnVault v;
    const fs::path old_path = v.vault / "from" / "note.md";
    const fs::path new_path = v.vault / "to" / "renamed.md";
    const fs::path backup = v.txn / "11111111-1111-4111-8111-111111111111.bak";
    v.put_record("22222222-2222-4222-8222-222222222222", old_path, new_path, backup);
    if (c.backup) put(backup, "backup");
    if (c.new_file) put(new_path, "new note");
    if (c.old_file) put(old_path, "old note");
    if (c.old_folder) fs::create_directories(old_path.parent_path());

    ASSERT_TRUE(recover_rename_transactions(v.vault));
    EXPECT_FALSE(present(v.txn)) << "records and backups are all gone, so is the folder";
    EXPECT_EQ(present(old_path) ? text_of(old_path) : "", c.expect_old);
    EXPECT_EQ(present(new_path) ? text_of(new_path) : "", c.expect_new);
  }
}

// A record left by a roll-back whose restore failed names the old path as
// its new path: the note goes back rather than being taken for completed.
TEST(RenameRecovery, RecordOfAFailedRestorePutsTheNoteBack) {
  TxnVault v;
  const fs::path old_path = v.vault / "note.md";
  const fs::path backup = v.txn / "b.bak";
  v.put_record("r", old_path, old_path, backup);
  put(backup, "the note");
  ASSERT_TRUE(recover_rename_transactions(v.vault));
  EXPECT_EQ(text_of(old_path), "the note");
  EXPECT_FALSE(present(v.txn));
}

// Files ending in "json" that cannot be read or parsed as a record are
// deleted; the files such a record would name stay as they are (here a
// valid record would have moved the backup to the old path).
TEST(RenameRecovery, DeletesRecordsThatAreNotRecordsAndTouchesNothingTheyName) {
  TxnVault v;
  const fs::path old_path = v.vault / "note.md";
  const fs::path backup = v.txn / "b.bak";
  const std::string o = old_path.string();
  const std::string n = (v.vault / "new.md").string();
  const std::string b = backup.string();
  const std::vector<std::pair<std::string, std::string>> records{
      {"truncated", R"({"old_path":")" + o + R"(","new_path":")" + n},
      {"not json", "old_path=" + o},
      {"missing member", R"({"old_path":")" + o + R"(","new_path":")" + n + R"("})"},
      {"repeated member",
       R"({"old_path":")" + o + R"(","new_path":")" + n + R"(","backup_path":")" + b + R"(","old_path":")" + o + R"("})"},
      {"invalid utf-8", R"({"old_path":")" + o + R"(","new_path":")" + n + R"(","backup_path":")" + b +
                            R"(","note":")" + std::string("\xff\xfe") + R"("})"},
      {"empty", ""},
      {"a number", "42"},
      {"wrong type", R"({"old_path":1,"new_path":")" + n + R"(","backup_path":")" + b + R"("})"},
  };
  for (const auto& [label, content] : records) {
    SCOPED_TRACE(label);
    put(backup, "backup");
    put(v.txn / "record.json", content);
    ASSERT_TRUE(recover_rename_transactions(v.vault));
    EXPECT_EQ(v.txn_names(), Strings{"b.bak"});
    EXPECT_FALSE(present(old_path));
    EXPECT_EQ(text_of(backup), "backup");
  }
  // The members in another order, with one unknown: a record after all.
  put(v.txn / "record.json",
      R"({"extra":[1,{"x":null}],"backup_path":")" + b + R"(","new_path":")" + n + R"(","old_path":")" + o + R"("})");
  ASSERT_TRUE(recover_rename_transactions(v.vault));
  EXPECT_EQ(text_of(old_path), "backup");
  EXPECT_FALSE(present(v.txn));
}

TEST(RenameRecovery, FoldersAndLinksNamedLikeRecordsAreNotRead) {
  TxnVault v;
  const fs::path outside = v.root / "outside.json";
  put(outside, "{}");
  fs::create_directories(v.txn / "empty.json");
  put(v.txn / "full.json" / "inside.md", "kept");
  fs::create_symlink(outside, v.txn / "link.json");
  ASSERT_TRUE(recover_rename_transactions(v.vault));
  // The empty folder and the link go (their removal is all a record gets);
  // a folder with something in it cannot be removed and stays whole.
  EXPECT_EQ(v.txn_names(), Strings{"full.json"});
  EXPECT_EQ(text_of(v.txn / "full.json" / "inside.md"), "kept");
  EXPECT_EQ(text_of(outside), "{}");
}

// Only the exact lower-case extension "json" marks a record; ".json" alone
// has no extension.
TEST(RenameRecovery, OnlyTheExactJsonExtensionIsARecord) {
  TxnVault v;
  const fs::path old_path = v.vault / "note.md";
  const fs::path backup = v.txn / "b.bak";
  put(backup, "backup");
  const std::string record =
      encode_rename_transaction({old_path.string(), (v.vault / "n.md").string(), backup.string()});
  for (const char* name : {"r.JSON", "r.Json", ".json", "r.json.bak", "r.jsonl", "r.json~"}) put(v.txn / name, record);
  ASSERT_TRUE(recover_rename_transactions(v.vault));
  EXPECT_EQ(v.txn_names(), (Strings{".json", "b.bak", "r.JSON", "r.Json", "r.json.bak", "r.jsonl", "r.json~"}));
  EXPECT_FALSE(present(old_path));
}

// A record that came from elsewhere (a sync, a clone) and names paths
// outside the vault, or a backup outside the transaction folder, is
// deleted without anything it names being touched.
TEST(RenameRecovery, RecordsPointingOutsideAreDroppedUntouched) {
  TxnVault v;
  const fs::path outside = v.root / "elsewhere";
  fs::create_directories(outside);
  fs::create_symlink(outside, v.vault / "linked");
  const fs::path backup = v.txn / "b.bak";
  const fs::path in_vault = v.vault / "note.md";
  const fs::path other_note = v.vault / "other.md";
  put(other_note, "other note");
  struct Escape {
    std::string label;
    fs::path old_path, new_path, backup_path;
  };
  const std::vector<Escape> escapes{
      {"old path outside", outside / "restored.md", v.vault / "new.md", backup},
      {"old path through ..", v.vault / ".." / "elsewhere" / "restored.md", v.vault / "new.md", backup},
      {"old path through a link", v.vault / "linked" / "restored.md", v.vault / "new.md", backup},
      {"old path relative", "note.md", v.vault / "new.md", backup},
      {"old path is the vault", v.vault, v.vault / "new.md", backup},
      {"old path in the folder", v.txn / "restored.md", v.vault / "new.md", backup},
      {"new path outside (exists)", in_vault, v.root.path(), backup},
      {"new path is the backup", in_vault, backup, backup},
      {"backup outside the folder", in_vault, other_note, other_note},
      {"backup is the folder", in_vault, other_note, v.txn},
      {"backup through ..", in_vault, other_note, v.txn / ".." / "other.md"},
  };
  for (const auto& e : escapes) {
    SCOPED_TRACE(e.label);
    put(backup, "backup");
    v.put_record("r", e.old_path, e.new_path, e.backup_path);
    ASSERT_TRUE(recover_rename_transactions(v.vault));
    EXPECT_EQ(v.txn_names(), Strings{"b.bak"});
    EXPECT_EQ(text_of(backup), "backup");
    EXPECT_EQ(text_of(other_note), "other note");
    EXPECT_FALSE(present(in_vault));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(present(v.vault / "restored.md"));
  }
  // A NUL in a path never reaches a system call.
  put(v.txn / "nul.json", R"({"old_path":")" + in_vault.string() + R"(\u0000/x","new_path":")" +
                              (v.vault / "n.md").string() + R"(","backup_path":")" + backup.string() + R"("})");
  ASSERT_TRUE(recover_rename_transactions(v.vault));
  EXPECT_EQ(v.txn_names(), Strings{"b.bak"});
  EXPECT_FALSE(present(in_vault));
}

// A vault spelled through a link: its records, spelled the same way, are
// inside it.
TEST(RenameRecovery, RecordsOfAVaultSpelledThroughALinkAreInside) {
  TxnVault v;
  const fs::path spelled = v.root / "vault-link";
  fs::create_directory_symlink(v.vault, spelled);
  const fs::path backup = spelled / ".brelto-rename-txn" / "b.bak";
  put(backup, "note");
  v.put_record("r", spelled / "note.md", spelled / "new.md", backup);
  ASSERT_TRUE(recover_rename_transactions(spelled));
  EXPECT_EQ(text_of(v.vault / "note.md"), "note");
  EXPECT_FALSE(present(v.txn));
}

// No rename is at work while recovery runs, so staged files are leftovers
// of killed renames. Only those names, and only regular files.
TEST(RenameRecovery, RemovesStrayStagedFilesAndNothingElse) {
  TxnVault v;
  for (const char* name : {".tmpAb3dE9", ".tmp000000", ".tmpzzzzzz"}) put(v.txn / name, "staged");
  const Strings kept{".tmp-b3dE9", ".tmpAb3dE", ".tmpAb3dE90", ".tmpAb3d\xc3\xa9", "b.bak", "notes.txt", "tmpAb3dE9x"};
  for (const auto& name : kept) put(v.txn / name, "other");
  fs::create_directories(v.txn / ".tmpFOLDER");  // a staged name, but a folder
  put(v.root / "target", "outside");
  fs::create_symlink(v.root / "target", v.txn / ".tmplinked");
  ASSERT_TRUE(recover_rename_transactions(v.vault));
  Strings expected = kept;
  expected.insert(expected.end(), {".tmpFOLDER", ".tmplinked"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(v.txn_names(), expected);
  EXPECT_EQ(text_of(v.root / "target"), "outside");
}

TEST(RenameRecovery, TheFolderGoesOnlyWhenEmpty) {
  {
    TxnVault v;
    fs::create_directories(v.txn);
    ASSERT_TRUE(recover_rename_transactions(v.vault));
    EXPECT_FALSE(present(v.txn));
  }
  {
    TxnVault v;
    put(v.txn / "orphan.bak", "kept");
    ASSERT_TRUE(recover_rename_transactions(v.vault));
    EXPECT_EQ(v.txn_names(), Strings{"orphan.bak"});
  }
}

TEST(RenameRecovery, AVaultWithoutTheFolderIsLeftAsItIs) {
  TxnVault v;
  ASSERT_TRUE(recover_rename_transactions(v.vault));
  ASSERT_TRUE(recover_rename_transactions_unless_busy(v.vault));
  EXPECT_TRUE(fs::is_empty(v.vault));
  // Nor is a vault that does not exist created.
  ASSERT_TRUE(recover_rename_transactions(v.root / "missing"));
  EXPECT_FALSE(present(v.root / "missing"));
}

TEST(RenameRecovery, FailuresToListOrToPutBack) {
  {
    TxnVault v;
    put(v.txn, "a plain file");
    auto recovered = recover_rename_transactions(v.vault);
    ASSERT_FALSE(recovered);
    EXPECT_EQ(recovered.error(), "Failed to read rename transaction dir " + v.txn.string() + ": Not a directory");
    EXPECT_EQ(text_of(v.txn), "a plain file");
  }
  {
    // The old path's folder cannot be made (a file stands there): the
    // record, the backup and the folder stay for a later run.
    TxnVault v;
    put(v.vault / "blocked", "a file");
    const fs::path old_path = v.vault / "blocked" / "note.md";
    const fs::path backup = v.txn / "b.bak";
    put(backup, "the note");
    v.put_record("r", old_path, v.vault / "new.md", backup);
    auto recovered = recover_rename_transactions(v.vault);
    ASSERT_FALSE(recovered);
    EXPECT_EQ(recovered.error(),
              "Failed to recover " + old_path.string() + " from " + backup.string() + ": Not a directory");
    EXPECT_EQ(v.txn_names(), (Strings{"b.bak", "r.json"}));
    EXPECT_EQ(text_of(backup), "the note");
  }
}

// The vault scan settles the records before it walks: a note that was in
// the backup is listed at its old path.
TEST(RenameRecovery, TheVaultScanPutsABackedUpNoteBack) {
  TxnVault v;
  const fs::path old_path = v.vault / "note.md";
  const fs::path backup = v.txn / "b.bak";
  put(backup, "# Note\n");
  v.put_record("r", old_path, v.vault / "renamed.md", backup);
  auto entries = vault::scan_vault_entries(v.vault);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].path, old_path.string());
  EXPECT_FALSE(present(v.txn));
}

}  // namespace
}  // namespace brelto::renames::txn_testing
