// The repair journal on disk: the file form, planned and committed entries,
// and what the reader skips, logs or fails on.

#include "vault_doctor/journal.hpp"

#include <gtest/gtest.h>

#include "vault_doctor/repair_test_support.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::write_text_file;

constexpr std::string_view kJournalTarget = "brelto_lib::vault_doctor::journal";

Entry sample_entry(std::string id = "0f8e2a4c-1b3d-4e5f-8a6b-7c8d9e0f1a2b") {
  Entry entry;
  entry.id = std::move(id);
  entry.note_path = "/vault/Plan.md";
  entry.copy_path = "/data/brelto-doctor/quarantine/e71fa2190541574b/20250304T050607123Z.orig.md";
  entry.original_bytes = 620;
  entry.original_fingerprint = "e71fa2190541574b";
  entry.result_bytes = 21;
  entry.result_fingerprint = "cbf29ce484222325";
  // Fields in the order the encoding shows: start, end, removed, kept and reason. The span covers
  // 605 - 5 = 600 characters, removes 599 of them and keeps the single backslash.
  entry.spans = {Span{5, 605, 599, "\\", "runaway-escape"}};
  entry.created_at = "2025-03-04T05:06:07.123456700+00:00";
  return entry;
}

TEST(RepairJournal, WritesThePrettyFileForm) {
  // The encoding is two-space indented JSON in a fixed key order, with stage placed between spans
  // and created_at and no final newline. The kept backslash appears JSON-escaped as two
  // backslashes, which the C++ literal writes as four.
  EXPECT_EQ(encode_journal_entry(sample_entry()),
            "{\n"
            "  \"id\": \"0f8e2a4c-1b3d-4e5f-8a6b-7c8d9e0f1a2b\",\n"
            "  \"note_path\": \"/vault/Plan.md\",\n"
            "  \"copy_path\": \"/data/brelto-doctor/quarantine/e71fa2190541574b/20250304T050607123Z.orig.md\",\n"
            "  \"original_bytes\": 620,\n"
            "  \"original_fingerprint\": \"e71fa2190541574b\",\n"
            "  \"result_bytes\": 21,\n"
            "  \"result_fingerprint\": \"cbf29ce484222325\",\n"
            "  \"spans\": [\n"
            "    {\n"
            "      \"start\": 5,\n"
            "      \"end\": 605,\n"
            "      \"removed\": 599,\n"
            "      \"kept\": \"\\\\\",\n"
            "      \"reason\": \"runaway-escape\"\n"
            "    }\n"
            "  ],\n"
            "  \"stage\": \"planned\",\n"
            "  \"created_at\": \"2025-03-04T05:06:07.123456700+00:00\"\n"
            "}");
  // An empty span list encodes as "[]" on one line rather than as an opened bracket.
  Entry empty_plan = sample_entry();
  empty_plan.spans.clear();
  EXPECT_NE(encode_journal_entry(empty_plan).find("\"spans\": [],\n"), std::string::npos);
}

TEST(RepairJournal, CommittedRewriteLeavesOneFileThatIsNoLongerPlanned) {
  test_support::TempFolder root;
  // journal_dir creates the folder <root>/brelto-doctor/journal and returns its path.
  const auto folder = journal_dir(root.path());
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, root / "brelto-doctor" / "journal");

  Entry entry = sample_entry();
  const auto written = write_journal_entry(*folder, entry);
  ASSERT_TRUE(written.has_value());
  // The file name is the entry id plus ".json", so the same id always maps to the same file.
  EXPECT_EQ(*written, *folder / "0f8e2a4c-1b3d-4e5f-8a6b-7c8d9e0f1a2b.json");
  auto planned = read_repair_journal(*folder);
  ASSERT_TRUE(planned.has_value());
  ASSERT_EQ(planned->size(), 1u);
  EXPECT_EQ((*planned)[0].file, *written);
  // A write followed by a read must round-trip every field of the entry.
  EXPECT_EQ((*planned)[0].entry, entry);

  entry.stage = JournalStage::Committed;
  // Same id, so this write replaces the planned file instead of adding a second one.
  ASSERT_TRUE(write_journal_entry(*folder, entry).has_value());
  // Exactly one directory entry must remain, so the rewrite leaves no leftover or temporary file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(*folder), fs::directory_iterator()), 1);
  EXPECT_NE(read_text_file(*written).find("\"stage\": \"committed\""), std::string::npos);
  planned = read_repair_journal(*folder);
  ASSERT_TRUE(planned.has_value());
  // The reader returns only planned entries, so once the entry is committed the list is empty.
  EXPECT_TRUE(planned->empty());
}

TEST(RepairJournal, OnlyPlannedEntriesAreReturnedEachWithItsFile) {
  test_support::TempFolder root;
  const auto folder = *journal_dir(root.path());
  // One entry for each stage, with Planned used twice, so the filter has something to keep and
  // something to drop for every stage.
  const std::vector<std::pair<std::string, JournalStage>> entries = {
      {"11111111-1111-4111-8111-111111111111", JournalStage::Planned},
      {"22222222-2222-4222-8222-222222222222", JournalStage::Committed},
      {"33333333-3333-4333-8333-333333333333", JournalStage::Restored},
      {"44444444-4444-4444-8444-444444444444", JournalStage::Abandoned},
      {"55555555-5555-4555-8555-555555555555", JournalStage::Planned},
  };
  for (const auto& [id, stage] : entries) {
    Entry entry = sample_entry(id);
    entry.stage = stage;
    ASSERT_TRUE(write_journal_entry(folder, entry).has_value());
  }
  const auto planned = read_repair_journal(folder);
  ASSERT_TRUE(planned.has_value());
  std::vector<std::string> ids;
  // Each result pairs the parsed entry with the file it was read from; that file is rebuilt here
  // from the id because writes name files by id.
  for (const auto& [file, entry] : *planned) {
    EXPECT_EQ(file, folder / (entry.id + ".json"));
    ids.push_back(entry.id);
  }
  // Directory order is unspecified, so the ids are sorted before they are compared.
  std::sort(ids.begin(), ids.end());
  // Only the first and fifth entries, the two planned ones, survive the filter.
  EXPECT_EQ(ids, (std::vector<std::string>{entries[0].first, entries[4].first}));
}

TEST(RepairJournal, EmptyOrNewFolderReadsAsNothing) {
  test_support::TempFolder root;
  EXPECT_FALSE(fs::exists(root / "brelto-doctor"));
  // Parent folders that do not exist yet are created on the way.
  const auto folder = journal_dir(root.path());
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(fs::is_directory(*folder));
  const auto planned = read_repair_journal(*folder);
  ASSERT_TRUE(planned.has_value());
  // A new, empty journal folder reads as success with no entries, not as an error.
  EXPECT_TRUE(planned->empty());
}

TEST(RepairJournal, FolderThatCannotBeCreatedOrListedFails) {
  test_support::TempFolder root;
  // A regular file where the parent folder should be makes directory creation fail.
  write_text_file(root / "brelto-doctor", "a file where the folder belongs");
  const auto created = journal_dir(root.path());
  ASSERT_FALSE(created.has_value());
  // rfind(prefix, 0) == 0 checks only that the message starts with the folder path; the operating
  // system's reason after the colon is left open.
  EXPECT_EQ(created.error().rfind("Failed to create journal dir " + (root / "brelto-doctor" / "journal").string() + ": ", 0),
            0u)
      << created.error();

  // Unlike journal_dir, the reader does not create a missing folder; listing one fails.
  const auto listed = read_repair_journal(root / "missing");
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().rfind("Failed to read journal dir " + (root / "missing").string() + ": ", 0), 0u)
      << listed.error();
}

// Only names that end exactly in lowercase ".json" and have a stem are read. Any other file is
// passed over with no log line, even when its contents are a valid planned entry.
TEST(RepairJournal, NamesWithoutTheExactExtensionAreSkippedSilently) {
  test_support::TempFolder root;
  test_support::ScopedLogCapture log;
  const auto folder = *journal_dir(root.path());
  const std::string planned_text = encode_journal_entry(sample_entry());
  // A suffix after ".json", an upper-case extension, and a bare ".json" with no stem.
  for (const char* name : {"notes.txt", "0f8e2a4c-1b3d-4e5f-8a6b-7c8d9e0f1a2b.json.tmp", "entry.JSON", ".json"}) {
    write_text_file(folder / name, planned_text);
  }
  const auto planned = read_repair_journal(folder);
  ASSERT_TRUE(planned.has_value());
  EXPECT_TRUE(planned->empty());
  // The skip is silent: nothing at all is logged.
  EXPECT_TRUE(log.records().empty());
}

// A file with a .json name that fails to parse is logged and skipped, and the read as a whole
// still succeeds.
TEST(RepairJournal, UnreadableFilesAreLoggedAndSkipped) {
  test_support::TempFolder root;
  test_support::ScopedLogCapture log;
  const auto folder = *journal_dir(root.path());
  Entry good = sample_entry();
  ASSERT_TRUE(write_journal_entry(folder, good).has_value());

  std::string extra_key = encode_journal_entry(sample_entry("66666666-6666-4666-8666-666666666666"));
  // Inserted right after the opening brace; a key that is not known is ignored whatever shape its
  // value has, including nested arrays, objects and null.
  extra_key.insert(1, "\n  \"comment\": [1, {\"x\": null}],");
  write_text_file(folder / "extra.json", extra_key);

  std::string no_created_at = encode_journal_entry(sample_entry());
  // Cuts from the comma before "created_at" to the end and closes the object, so only that field
  // is missing.
  no_created_at.replace(no_created_at.find(",\n  \"created_at\""), std::string::npos, "\n}");
  std::string capital_stage = encode_journal_entry(sample_entry());
  // 9 is the length of "\"planned\"" including its quotes; stage names must match in case.
  capital_stage.replace(capital_stage.find("\"planned\""), 9, "\"Planned\"");
  // One defect per file: a truncated object, text after the object, a missing field, and a stage
  // with the wrong case.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"brace.json", "{"},
      {"trailing.json", encode_journal_entry(sample_entry()) + " x"},
      {"no-created-at.json", no_created_at},
      {"capital-stage.json", capital_stage},
  };
  for (const auto& [name, text] : bad) write_text_file(folder / name, text);

  const auto planned = read_repair_journal(folder);
  ASSERT_TRUE(planned.has_value());
  std::vector<std::string> ids;
  for (const auto& found : *planned) ids.push_back(found.entry.id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{good.id, "66666666-6666-4666-8666-666666666666"}));

  const auto warnings = log.messages(kJournalTarget);
  // Exactly one warning per bad file; the good entry and the entry with the extra key add none.
  ASSERT_EQ(warnings.size(), bad.size()) << testing::PrintToString(warnings);
  for (const auto& [name, text] : bad) {
    // Each warning names the full file path; the parse detail follows the colon.
    const std::string prefix = "[doctor] unreadable journal entry " + (folder / name).string() + ": ";
    const bool logged = std::any_of(warnings.begin(), warnings.end(),
                                    [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    EXPECT_TRUE(logged) << name;
  }
  // The detail for a missing field names that field in backticks.
  const bool names_missing_field = std::any_of(warnings.begin(), warnings.end(), [](const std::string& line) {
    return line.find("missing field `created_at`") != std::string::npos;
  });
  EXPECT_TRUE(names_missing_field);
}

// Bytes that are not valid UTF-8 are not skipped like parse errors: they fail the whole read, so
// the valid entry beside them is not returned either.
TEST(RepairJournal, AJsonFileThatIsNotUtf8FailsTheWholeRead) {
  test_support::TempFolder root;
  const auto folder = *journal_dir(root.path());
  ASSERT_TRUE(write_journal_entry(folder, sample_entry()).has_value());
  // 0xFF can never appear in UTF-8 text.
  write_text_file(folder / "broken.json", "{\"id\": \"\xFF\"}");
  const auto planned = read_repair_journal(folder);
  ASSERT_FALSE(planned.has_value());
  EXPECT_EQ(planned.error().rfind("Failed to read " + (folder / "broken.json").string() + ": ", 0), 0u)
      << planned.error();
}

}  // namespace
}  // namespace brelto::vault_doctor
