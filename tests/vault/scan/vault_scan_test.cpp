// Scanning a small vault with every awkward thing a real one holds: dot
// folders, links to folders, to files, to ancestors and to nowhere, notes
// without frontmatter or with an unclosed one, invalid UTF-8, attachments;
// the entries built on several threads against the same built one by one,
// and one open per note.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "note_file/note_read.hpp"
#include "paths/path_text.hpp"
#include "scan_test_support.hpp"
#include "support/temp_folder.hpp"
#include "vault/entries/file_entry.hpp"
#include "vault/entries/file_kind.hpp"
#include "vault/entries/markdown_entry.hpp"
#include "vault/entries/note_entry.hpp"
#include "vault/scan/vault_scan.hpp"
#include "vault/scan/vault_walk.hpp"
#include "vault/scan/walk_rules.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;
using testing::link;
using testing::ScopedLogCapture;
using testing::write_file;

constexpr std::string_view alpha_note =
    "---\n"
    "tags: [work, Work, \"#ideas\"]\n"
    "status: [done, later]\n"
    "_id: abc1234\n"
    "_width: Wide\n"
    "_favorite: yes\n"
    "_favorite_index: 2\n"
    "_modified: \"2025-03-14T09:26:53+01:00\"\n"
    "related: \"[[b]]\"\n"
    "rating: 5\n"
    "---\n"
    "# Alpha\n"
    "\n"
    "Body with [[b]] and [[c|see c]].\n";

// A note whose first 64 KiB end inside its frontmatter.
std::string long_frontmatter_note(std::string_view tail) {
  std::string text = "---\n";
  while (text.size() < 70000) text += "pad: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
  text += "---\n";
  text += tail;
  return text;
}

class VaultScan : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path v = root_.path() / "vault";
    vault_ = v;
    write_file(v / "notes" / "a.md", alpha_note, 1700000900);
    write_file(v / "notes" / "sub" / "b.md", "Just text, no frontmatter.\n", 1700000300);
    write_file(v / "unclosed.md", "---\ntitle: x\nno end\n", 1700000200);
    write_file(v / "bad-utf8.md", "# Caf\xFF\n", 1700000100);
    write_file(v / "Upper.MD", "# Shouting\n", 1700000050);
    write_file(v / "essay.markdown", "# Essay\n", 1700000040);
    write_file(v / "long.md", long_frontmatter_note("Body [[Far]] text\n"), 1700000030);
    write_file(v / "long-bad.md", long_frontmatter_note("caf\xFF\n"), 1700000020);
    // Passed over: dot folders at any depth, dot files, other kinds.
    write_file(v / ".hidden" / "c.md", "# C\n");
    write_file(v / "sub" / ".drafts" / "d.md", "# D\n");
    write_file(v / ".dotfile.md", "# Dot\n");
    write_file(v / "notes" / ".DS_Store", "x");
    write_file(v / "attachments" / "pic.png", "\x89PNG");
    write_file(v / "attachments" / "doc.pdf", "%PDF");
    write_file(v / "notes" / "todo.txt", "todo");
    // Links: to a file, to a folder outside, to the vault itself, to an
    // ancestor, to nowhere, and into a dot folder under a plain name.
    write_file(root_.path() / "outside" / "e.md", "# Echo\n", 1600000000);
    link(v / "alias.md", "notes/sub/b.md");
    link(v / "linked", "../outside");
    link(v / "loop", ".");
    link(v / "notes" / "sub" / "up", "../..");
    link(v / "broken.md", "missing.md");
    link(v / "hidden-link", ".hidden");
  }

  // The light entry of a note as the scan builds it, before the frontmatter.
  VaultEntry plain(const std::string& relative, std::string title) const {
    const fs::path path = vault_ / relative;
    VaultEntry entry;
    entry.path = path.string();
    entry.filename = path.filename().string();
    entry.title = std::move(title);
    auto times = note_file::file_times(path);
    EXPECT_TRUE(times) << times.error();
    if (times) {
      entry.file_size = times->size;
      if (times->modified) entry.modified_at = static_cast<std::uint64_t>(*times->modified);
      if (times->created) entry.created_at = static_cast<std::uint64_t>(*times->created);
    }
    return entry;
  }

  VaultEntry alpha() const {
    VaultEntry a = plain("notes/a.md", "Alpha");
    a.tags = {"work", "ideas"};
    a.status = "done";
    a.id = "abc1234";
    a.note_width = "wide";
    a.favorite = true;
    a.favorite_index = 2;
    a.modified_at = 1741940813;
    a.has_h1 = true;
    return a;
  }

  std::vector<VaultEntry> expected_scan() const {
    std::vector<VaultEntry> expected;
    expected.push_back(alpha());
    expected.push_back(plain("notes/sub/b.md", "B"));
    expected.push_back(plain("alias.md", "Alias"));
    expected.push_back(plain("unclosed.md", "Unclosed"));
    VaultEntry bad = plain("bad-utf8.md", "Caf\xEF\xBF\xBD");
    bad.has_h1 = true;
    expected.push_back(bad);
    expected.push_back(plain("Upper.MD", "Upper.MD"));
    expected.push_back(plain("essay.markdown", "essay.markdown"));
    // Read in full: its first 64 KiB end inside the frontmatter.
    VaultEntry long_note = plain("long.md", "Long");
    long_note.snippet = "Body Far text";
    long_note.word_count = 2;
    long_note.outgoing_links = {"Far"};
    long_note.properties = {{"pad", PropertyValue("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")}};
    expected.push_back(long_note);
    // Only names count: a dot folder reached under a plain name is walked.
    VaultEntry c = plain("hidden-link/c.md", "C");
    c.has_h1 = true;
    expected.push_back(c);
    return expected;
  }

  test_support::TempFolder root_{"brelto-vault-scan"};
  fs::path vault_;
};

std::vector<VaultEntry> by_path(std::vector<VaultEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return entries;
}

TEST_F(VaultScan, ListsEveryNoteTheWalkKeepsWithItsLightEntryNewestFirst) {
  ScopedLogCapture logs;
  auto scanned = scan_vault_entries(vault_);
  ASSERT_TRUE(scanned) << scanned.error();

  const auto expected = by_path(expected_scan());
  const auto got = by_path(*scanned);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(got[i], expected[i]);
  }
  for (std::size_t i = 1; i < scanned->size(); ++i) {
    EXPECT_GE((*scanned)[i - 1].modified_at.value_or(0), (*scanned)[i].modified_at.value_or(0));
  }
  // The one note no builder could read is reported and left out.
  const std::vector<testing::LogRecord> warnings{
      {log::Level::Warn, "brelto_lib::vault",
       "Skipping file: Failed to read " + (vault_ / "long-bad.md").string() + ": stream did not contain valid UTF-8"}};
  std::vector<testing::LogRecord> reported;
  for (const auto& record : logs.records()) {
    if (record.level <= log::Level::Warn) reported.push_back(record);
  }
  EXPECT_EQ(reported, warnings);
}

TEST_F(VaultScan, EachListedNoteReadInFullGetsTheFullEntry) {
  // What the full builder adds to each light entry; the two plain file
  // entries and the note read in full during the scan gain nothing.
  std::map<std::string, VaultEntry> expected;
  for (VaultEntry entry : expected_scan()) expected[entry.path] = std::move(entry);
  auto add = [&](const std::string& relative, std::string snippet, std::uint32_t words) {
    VaultEntry& entry = expected.at((vault_ / relative).string());
    entry.snippet = std::move(snippet);
    entry.word_count = words;
  };
  add("notes/a.md", "Body with b and see c.", 4);
  expected.at((vault_ / "notes/a.md").string()).outgoing_links = {"b", "c"};
  expected.at((vault_ / "notes/a.md").string()).relationships = {{"related", {"[[b]]"}}};
  expected.at((vault_ / "notes/a.md").string()).properties = {{"rating", PropertyValue(5)}};
  add("notes/sub/b.md", "Just text, no frontmatter.", 4);
  add("alias.md", "Just text, no frontmatter.", 4);
  add("unclosed.md", "title: x no end", 4);
  add("hidden-link/c.md", "", 1);

  for (const auto& [path, entry] : expected) {
    SCOPED_TRACE(path);
    auto full = read_vault_entry(path);
    if (path == (vault_ / "bad-utf8.md").string()) {
      // Listed by the scan, refused when read whole.
      ASSERT_FALSE(full);
      EXPECT_EQ(full.error(), "Failed to read " + path + ": stream did not contain valid UTF-8");
      continue;
    }
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(*full, entry);
  }
}

TEST_F(VaultScan, AVaultFolderNamedWithADotOrReachedThroughALinkIsScanned) {
  const fs::path dotted = root_.path() / ".dotted-vault";
  write_file(dotted / "n.md", "# N\n");
  link(root_.path() / "vault-link", ".dotted-vault");
  for (const fs::path& path : {dotted, root_.path() / "vault-link"}) {
    auto scanned = scan_vault_entries(path);
    ASSERT_TRUE(scanned) << scanned.error();
    ASSERT_EQ(scanned->size(), 1u) << path;
    EXPECT_EQ((*scanned)[0].title, "N");
  }
}

TEST_F(VaultScan, FailsOnlyForAMissingVaultOrOneThatIsNotAFolder) {
  const fs::path missing = root_.path() / "nope";
  EXPECT_EQ(scan_vault_entries(missing).error(), "Vault path does not exist: " + missing.string());
  const fs::path file = vault_ / "notes" / "a.md";
  EXPECT_EQ(scan_vault_entries(file).error(), "Vault path is not a directory: " + file.string());
  const fs::path dangling = vault_ / "broken.md";
  EXPECT_EQ(scan_vault_entries(dangling).error(), "Vault path does not exist: " + dangling.string());
}

TEST_F(VaultScan, TheWalkVisitsEachFileOnceEvenThroughLinksToAncestors) {
  std::vector<std::string> visited;
  walk_vault_files(vault_, WalkLinks::follow,
                   [&](const fs::path& file) { visited.push_back(file.lexically_relative(vault_).string()); });
  std::sort(visited.begin(), visited.end());
  const std::vector<std::string> expected{
      "Upper.MD",       "alias.md",         "attachments/doc.pdf", "attachments/pic.png", "bad-utf8.md",
      "essay.markdown", "hidden-link/c.md", "long-bad.md",         "long.md",             "notes/a.md",
      "notes/sub/b.md", "notes/todo.txt",   "unclosed.md"};
  EXPECT_EQ(visited, expected);
}

std::vector<std::string> walked(const fs::path& vault, WalkLinks links) {
  std::vector<std::string> visited;
  walk_vault_files(vault, links,
                   [&](const fs::path& file) { visited.push_back(file.lexically_relative(vault).string()); });
  std::sort(visited.begin(), visited.end());
  return visited;
}

// What the note commands refuse ("Path must stay inside the active vault":
// the canonical form leaves the vault) the walk does not visit either.
TEST(VaultWalkBounds, LinksCountOnlyWhenTheirTargetStaysInsideTheVault) {
  test_support::TempFolder root{"brelto-walk-bounds"};
  const fs::path v = root / "vault";
  write_file(v / "notes" / "n.md", "# N\n");
  write_file(root / "outside-secret.md", "secret\n");
  write_file(root / "outside" / "secret.md", "secret\n");
  write_file(root / "vault-sibling" / "n.md", "sibling\n");
  link(root / "outside" / "back", "../vault/notes");
  struct Case {
    const char* link;
    fs::path target;
    bool kept;
  };
  const Case cases[] = {
      {"leak.md", "../outside-secret.md", false},
      {"out-folder", "../outside", false},
      {"abs-out.md", root / "outside" / "secret.md", false},
      {"sibling", "../vault-sibling", false},  // shares the vault's name as a prefix
      {"sibling.md", "../vault-sibling/n.md", false},
      {"nowhere.md", "missing.md", false},
      {"notes/up-out.md", "../../outside-secret.md", false},
      {"alias.md", "notes/n.md", true},
      {"abs-in.md", v / "notes" / "n.md", true},
      {"mirror", "notes", true},
      {"round-trip", "../outside/back", true},  // out and back in again
  };
  for (const auto& c : cases) link(v / c.link, c.target);

  std::vector<std::string> followed{"notes/n.md"};
  std::vector<std::string> unfollowed{"notes/n.md"};
  for (const auto& c : cases) {
    if (!c.kept) continue;
    const bool folder = fs::is_directory(v / c.link);
    followed.push_back(folder ? std::string(c.link) + "/n.md" : c.link);
    unfollowed.push_back(c.link);
  }
  std::sort(followed.begin(), followed.end());
  std::sort(unfollowed.begin(), unfollowed.end());
  EXPECT_EQ(walked(v, WalkLinks::follow), followed);
  EXPECT_EQ(walked(v, WalkLinks::ignore), unfollowed);
  // The same through a link to the vault folder.
  link(root / "vault-link", "vault");
  EXPECT_EQ(walked(root / "vault-link", WalkLinks::follow), followed);

  // Nothing outside reaches a scan's entries.
  auto scanned = scan_vault_entries(v);
  ASSERT_TRUE(scanned) << scanned.error();
  for (const auto& entry : *scanned) EXPECT_EQ(entry.path.find("secret"), std::string::npos) << entry.path;
  EXPECT_EQ(scanned->size(), 5u);
}

TEST(VaultWalkNames, NamesThatAreNotUtf8AreLeftOutWithOneWarningPerScan) {
  test_support::TempFolder root{"brelto-walk-names"};
  const fs::path v = root.path();
  write_file(v / "good.md", "# Good\n");
  write_file(v / "caf\xC3\xA9.md", "# Cafe\n");
  write_file(v / "caf\xFF.md", "# Bad file\n");
  write_file(v / "bad\xFE" / "inner.md", "# Inner\n");
  write_file(v / "Latin\xE9.png", "\x89PNG");
  const std::vector<std::string> kept{"caf\xC3\xA9.md", "good.md"};
  const std::vector<std::string> warnings{
      "Skipping entry whose name is not valid UTF-8: " + v.string() + "/Latin\\xE9.png",
      "Skipping entry whose name is not valid UTF-8: " + v.string() + "/bad\\xFE",
      "Skipping entry whose name is not valid UTF-8: " + v.string() + "/caf\\xFF.md",
  };
  auto warned = [](ScopedLogCapture& logs) {
    std::vector<std::string> messages;
    for (const auto& record : logs.take()) {
      EXPECT_EQ(record.level, log::Level::Warn);
      EXPECT_EQ(record.target, "brelto_lib::vault");
      messages.push_back(record.message);
    }
    std::sort(messages.begin(), messages.end());
    return messages;
  };

  ScopedLogCapture logs;
  for (const WalkLinks links : {WalkLinks::follow, WalkLinks::ignore}) {
    EXPECT_EQ(walked(v, links), kept);
    EXPECT_EQ(warned(logs), warnings);
  }
  // Two walks of one scan: each name is reported once.
  {
    const ScanWarnings one_scan;
    const ScanWarnings nested;
    EXPECT_EQ(walked(v, WalkLinks::follow), kept);
    EXPECT_EQ(walked(v, WalkLinks::ignore), kept);
    EXPECT_EQ(warned(logs), warnings);
  }
  // The next scan reports them again.
  {
    const ScanWarnings next_scan;
    auto scanned = scan_vault_entries(v);
    ASSERT_TRUE(scanned) << scanned.error();
    ASSERT_EQ(scanned->size(), 2u);
    EXPECT_EQ(warned(logs), warnings);
  }
}

// Notes of every awkward shape, written into enough folders that the scan
// builds them on several threads, against the same notes built one by one.
class ParallelScan : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string huge_line(200000, 'h');
    const std::pair<std::string, std::string> notes[] = {
        {"plain.md", "Just text, no frontmatter.\n"},
        {"empty.md", ""},
        {"heading.md", "# Heading [[Link]]\n\nBody with [[a]] and [[b|B]].\n"},
        {"yaml.md",
         "---\ntags: [x, \"#y\"]\nstatus: done\n_favorite: true\nrel: \"[[plain]]\"\nn: 3\n---\n# T\nbody\n"},
        {"broken-yaml.md", "---\ntags: [unclosed\nkey: : :\n---\nBody\n"},
        {"not-a-mapping.md", "---\n- a\n- b\n---\nBody\n"},
        {"unclosed.md", "---\ntitle: x\nno end\n"},
        {"crlf.md", "---\r\n_title: Windows\r\n---\r\n\r\nline\r\n"},
        {"bom.md", "\xEF\xBB\xBF---\n_id: bom1\n---\n# Bom\n"},
        {"latin1.md", "# Caf\xE9\n\nna\xEFve\n"},
        {"huge-line.md", "# Big\n" + huge_line + "\n"},
        {"long-frontmatter.md", long_frontmatter_note("Body [[Far]] text\n")},
        {"long-frontmatter-bad.md", long_frontmatter_note("caf\xFF\n")},
        {"dates.md", "---\n_date: 2024-01-02T03:04:05Z\n_modified: \"2024-05-06 07:08:09\"\n---\nx\n"},
        {"Shout.MD", "# Not read\n"},
        {"essay.markdown", "# Not read either\n"},
    };
    std::int64_t modified = 1700000000;
    for (int folder = 0; folder < 24; ++folder) {
      const fs::path dir = vault_ / ("folder-" + std::to_string(folder)) / (folder % 3 == 0 ? "deep" : "");
      for (const auto& [name, text] : notes) {
        // Some times repeat, so that the sort's ties show.
        write_file(dir / name, text, modified + (folder * 7 + static_cast<std::int64_t>(name.size())) % 40);
        ++markdown_files_;
        if (paths::has_md_extension(dir / name)) ++md_notes_;
      }
      link(dir / "alias.md", "plain.md");
      ++markdown_files_;
      ++md_notes_;
    }
    // A FIFO under a note's name is neither opened nor listed.
    ASSERT_EQ(::mkfifo((vault_ / "folder-1" / "pipe.md").c_str(), 0644), 0);
  }

  // The walk's notes, each entry built alone in walk order, then sorted
  // newest first with ties in walk order; and the warnings in walk order.
  std::vector<VaultEntry> one_by_one(std::vector<std::string>& warnings) const {
    std::vector<VaultEntry> entries;
    walk_vault_files(vault_, WalkLinks::follow, [&](const fs::path& file) {
      if (file_kind_for_path(file) != file_kind::markdown) return;
      auto entry = paths::has_md_extension(file) ? read_markdown_entry(file) : read_file_entry(file);
      if (entry) {
        entries.push_back(std::move(*entry));
      } else {
        warnings.push_back("Skipping file: " + entry.error());
      }
    });
    std::stable_sort(entries.begin(), entries.end(), [](const VaultEntry& a, const VaultEntry& b) {
      return a.modified_at && (!b.modified_at || *a.modified_at > *b.modified_at);
    });
    return entries;
  }

  test_support::TempFolder root_{"brelto-parallel-scan"};
  fs::path vault_ = root_.path();
  std::size_t markdown_files_ = 0;
  std::size_t md_notes_ = 0;
};

TEST_F(ParallelScan, EntriesOrderAndWarningsEqualThoseBuiltOneByOne) {
  std::vector<std::string> expected_warnings;
  const std::vector<VaultEntry> expected = one_by_one(expected_warnings);
  // Every Markdown file but the 24 that cannot be read as UTF-8 whole.
  ASSERT_EQ(expected.size(), markdown_files_ - 24);
  ASSERT_EQ(expected_warnings.size(), 24u);

  ScopedLogCapture logs;
  auto scanned = scan_vault_entries(vault_);
  ASSERT_TRUE(scanned) << scanned.error();
  ASSERT_EQ(scanned->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ((*scanned)[i], expected[i]);
  }
  std::vector<std::string> warned;
  for (const auto& record : logs.records()) {
    if (record.level <= log::Level::Warn) warned.push_back(record.message);
  }
  EXPECT_EQ(warned, expected_warnings);
}

TEST_F(ParallelScan, TheLightEntryOfAWholeNoteIsTheFullOneWithoutTheCostlyFields) {
  // Read in one go, the light entry agrees with the full builder on every
  // field it fills; a note longer than the prefix whose frontmatter does
  // not end in it gets the full entry from the same open file.
  const fs::path folder = vault_ / "folder-2";
  for (const char* name : {"plain.md", "heading.md", "yaml.md", "broken-yaml.md", "not-a-mapping.md", "unclosed.md",
                           "crlf.md", "bom.md", "huge-line.md", "dates.md", "empty.md", "long-frontmatter.md"}) {
    SCOPED_TRACE(name);
    auto light = read_markdown_entry(folder / name);
    auto full = parse_markdown_entry(folder / name);
    ASSERT_TRUE(light) << light.error();
    ASSERT_TRUE(full) << full.error();
    if (std::string_view(name) != "long-frontmatter.md") {
      full->snippet.clear();
      full->word_count = 0;
      full->outgoing_links.clear();
      full->relationships.clear();
      full->properties.clear();
    }
    EXPECT_EQ(*light, *full);
  }
  auto bad = read_markdown_entry(folder / "long-frontmatter-bad.md");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), parse_markdown_entry(folder / "long-frontmatter-bad.md").error());
}

TEST_F(ParallelScan, OpensEachNoteOnceAndNothingElse) {
  // Notes named `*.md` are opened once each, also those read past the
  // prefix; other Markdown files only have their metadata read, and the
  // FIFO is never opened.
  const auto before = files_opened_for_reading().this_thread;
  auto scanned = scan_vault_entries(vault_);
  ASSERT_TRUE(scanned) << scanned.error();
  EXPECT_EQ(files_opened_for_reading().this_thread - before, md_notes_);
  for (const auto& entry : *scanned) EXPECT_NE(entry.filename, "pipe.md");
}

TEST(SortScannedEntries, AgreesWithAStableSortOnManyTies) {
  std::vector<VaultEntry> entries;
  for (std::size_t i = 0; i < 1000; ++i) {
    VaultEntry e;
    e.path = std::to_string(i);
    if (i % 11 != 0) e.modified_at = (i * 7919) % 37;
    entries.push_back(std::move(e));
  }
  std::vector<VaultEntry> expected = entries;
  std::stable_sort(expected.begin(), expected.end(), [](const VaultEntry& a, const VaultEntry& b) {
    if (!a.modified_at) return false;
    return !b.modified_at || *a.modified_at > *b.modified_at;
  });
  sort_scanned_entries(entries);
  EXPECT_EQ(entries, expected);
}

TEST(SortScannedEntries, NewestFirstTiesKeepTheirOrderUnsetLast) {
  auto entry = [](std::string path, std::optional<std::uint64_t> modified) {
    VaultEntry e;
    e.path = std::move(path);
    e.modified_at = modified;
    return e;
  };
  std::vector<VaultEntry> entries{entry("a", std::nullopt), entry("b", 5), entry("c", 9), entry("d", 5),
                                  entry("e", std::nullopt), entry("f", 0), entry("g", 9)};
  sort_scanned_entries(entries);
  std::string order;
  for (const auto& e : entries) order += e.path;
  EXPECT_EQ(order, "cgbdfae");
}

}  // namespace
}  // namespace brelto::vault
