#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <map>
#include <string>

#include "index_test_support.hpp"
#include "search_index/search_index.hpp"
#include "search_index/search_index_registry.hpp"
#include "base/atomic_file.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_cache_dir.hpp"
#include "support/temp_folder.hpp"
#include "vault/cache/cache_root.hpp"

namespace brelto::search_index {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

class SearchIndexLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    vault_ = temp_.path() / "Vault";
    fs::create_directories(vault_);
  }

  std::shared_ptr<const SearchIndex> load(bool hide = false) {
    return load_search_index(vault::cache::cache_root_dir(), vault_, hide);
  }
  fs::path index_file() const { return search_index_path(cache_.path(), vault_); }
  void mark(std::vector<fs::path> changed = {}) { mark_search_index_stale(vault_, changed); }
  fs::path note(std::string_view name) const { return vault_ / name; }

  static std::vector<std::string> titles(const SearchIndex& index) {
    std::vector<std::string> out;
    for (const auto& d : index.documents) out.emplace_back(d.title);
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string body(const SearchIndex& index, std::string_view title) {
    for (const auto& d : index.documents) {
      if (d.title == title) return std::string(index.blob.substr(d.offset, d.length));
    }
    return "<none>";
  }

  TempFolder temp_;
  test_support::ScopedCacheDir cache_;
  fs::path vault_;
};

TEST_F(SearchIndexLoad, EmptyVaultWritesAHeaderOnlyFile) {
  CounterDelta delta;
  auto index = load();
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->documents.empty());
  EXPECT_EQ(index->blob_offset, kIndexHeaderSize);
  // The bodies are viewed in the mapped file, right after the records.
  ASSERT_NE(index->mapping, nullptr);
  EXPECT_EQ(index->blob.data(), index->mapping->view().data() + index->blob_offset);
  EXPECT_EQ(index->index_path, index_file());
  EXPECT_EQ(index->vault_path, vault_);
  EXPECT_EQ(fs::file_size(index_file()), kIndexHeaderSize);
  EXPECT_EQ(delta.writes(), 1u);
  EXPECT_EQ(delta.notes_read(), 0u);
}

TEST_F(SearchIndexLoad, BuildsDocumentsFromTheNotes) {
  write_old_note(note("One.md"),
                 "---\ntags: [Work]\nstatus: Doing\nauthor: Ann\n_date: \"2024-01-02T03:04:05Z\"\n---\n# ΟΔΟΣ Title\nBody ΣΑΣ\n");
  write_old_note(note("sub/Two.md"), "plain text İ\n");
  write_old_note(note("bad.md"), "not \xff utf-8\n");
  write_old_note(note(".hidden/three.md"), "hidden\n");
  write_old_note(note("other.txt"), "not a note\n");

  CounterDelta delta;
  auto index = load();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(titles(*index), (std::vector<std::string>{"two", "οδος title"}));
  EXPECT_EQ(delta.notes_read(), 3u);

  const SearchDocument* one = nullptr;
  for (const auto& d : index->documents) {
    if (d.title == "οδος title") one = &d;
  }
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->path, note("One.md").string());
  EXPECT_EQ(one->size, fs::file_size(note("One.md")));
  EXPECT_EQ(one->modified_ns, mtime_ns(note("One.md")));
  const DocFacets facets = document_facets(*one);
  EXPECT_EQ(facets.created, 1704164645u);
  EXPECT_EQ(facets.modified, one->modified_ns / 1000000000u);
  ASSERT_TRUE(facets.status);
  EXPECT_EQ(facets.status->key, "doing");
  EXPECT_EQ(body(*index, "οδος title"),
            "---\ntags: [work]\nstatus: doing\nauthor: ann\n_date: \"2024-01-02t03:04:05z\"\n---\n# οδος title\nbody σας\n");
  EXPECT_EQ(body(*index, "two"), "plain text i\u0307\n");
  EXPECT_EQ(index->facets.tags, (std::vector<FacetCount>{{"Work", 1}}));
  EXPECT_EQ(index->facets.authors, (std::vector<FacetCount>{{"Ann", 1}}));

  // What was written reads back as the same index.
  auto reread = read_search_index_file(index_file(), vault_);
  ASSERT_TRUE(reread) << reread.error();
  EXPECT_EQ(reread->documents, index->documents);
  EXPECT_EQ(reread->blob, index->blob);
  EXPECT_EQ(reread->blob_offset, index->blob_offset);
}

TEST_F(SearchIndexLoad, FreshSlotIsReturnedWithoutTouchingTheDisk) {
  write_old_note(note("a.md"), "alpha\n");
  auto first = load();
  ASSERT_NE(first, nullptr);

  // Neither the vault nor the file is looked at until a stale mark.
  fs::remove(note("a.md"));
  fs::remove(index_file());
  CounterDelta delta;
  auto second = load();
  EXPECT_EQ(second, first);
  EXPECT_EQ(delta.refreshes(), 0u);
  EXPECT_EQ(delta.files_read(), 0u);
  EXPECT_FALSE(fs::exists(index_file()));

  // `\` is a separator too: the same slot and the same path.
  const std::string backslashed = temp_.path().string() + "\\Vault";
  EXPECT_EQ(load_search_index(cache_.path(), backslashed, false), first);
  EXPECT_EQ(delta.refreshes(), 0u);
}

TEST_F(SearchIndexLoad, AnotherLetterCaseSharesTheSlotButRebuildsEachTime) {
  write_old_note(note("a.md"), "alpha\n");
  const fs::path upper = temp_.path() / "VAULT";  // no such folder: no notes
  ASSERT_NE(load(), nullptr);
  EXPECT_EQ(search_index_path(cache_.path(), upper), index_file());

  CounterDelta delta;
  auto other = load_search_index(cache_.path(), upper, false);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->documents.empty());
  EXPECT_EQ(delta.refreshes(), 1u);
  EXPECT_EQ(delta.files_read(), 0u);  // the slot's index is the base, though unusable
  auto back = load();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->documents.size(), 1u);
  EXPECT_EQ(delta.refreshes(), 2u);
  EXPECT_EQ(delta.notes_read(), 1u);
}

// The test folder tells letter case apart: two names that differ only in
// case are two notes, and a refresh gives each its own text back.
TEST_F(SearchIndexLoad, NamesDifferingOnlyInCaseKeepTheirOwnDocuments) {
  write_old_note(note("Case.md"), "upper text\n");
  write_old_note(note("case.md"), "lower text\n");
  fs::last_write_time(note("case.md"), fs::last_write_time(note("Case.md")));
  auto bodies = [](const SearchIndex& index) {
    std::map<std::string, std::string> found;
    for (const auto& d : index.documents) found[std::string(d.path)] = index.blob.substr(d.offset, d.length);
    return found;
  };
  const std::map<std::string, std::string> expected{{note("Case.md").string(), "upper text\n"},
                                                    {note("case.md").string(), "lower text\n"}};
  auto built = load();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(bodies(*built), expected);

  mark();
  CounterDelta delta;
  auto refreshed = load();
  ASSERT_NE(refreshed, nullptr);
  EXPECT_EQ(delta.notes_read(), 0u);
  EXPECT_EQ(bodies(*refreshed), expected);
}

TEST_F(SearchIndexLoad, RefreshReadsOnlyNewChangedMarkedAndDoubtfulNotes) {
  for (const char* name : {"a.md", "b.md", "c.md", "d.md"}) write_old_note(note(name), std::string(name) + " text\n");
  {
    CounterDelta delta;
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(delta.notes_read(), 4u);
  }
  // b changed by stamp, e is new; a, c and d are reused from memory.
  write_old_note(note("b.md"), "b changed text\n", 1800);
  write_old_note(note("e.md"), "e text\n");
  mark();
  {
    CounterDelta delta;
    auto index = load();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(delta.notes_read(), 2u);
    EXPECT_EQ(delta.writes(), 1u);
    EXPECT_EQ(index->documents.size(), 5u);
    EXPECT_EQ(body(*index, "b"), "b changed text\n");
    EXPECT_EQ(body(*index, "a"), "a.md text\n");
  }
  // A reported path, written with other letter case, is read again even
  // though its stamp matches.
  mark({vault_ / "C.MD"});
  {
    CounterDelta delta;
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(delta.notes_read(), 1u);
  }
  // A note not older than the index file is doubtful: read at every refresh,
  // and the file is rewritten each time.
  set_mtime_offset(note("d.md"), 3600);
  for (int round = 0; round < 2; ++round) {
    mark();
    CounterDelta delta;
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(delta.notes_read(), 1u) << round;
    EXPECT_EQ(delta.writes(), 1u) << round;
  }
}

// Changes that went unseen: every note is read again once, stamps or not.
TEST_F(SearchIndexLoad, AWholeVaultMarkReadsEveryNoteAgainOnce) {
  for (const char* name : {"a.md", "b.md", "c.md"}) write_old_note(note(name), std::string(name) + " text\n");
  ASSERT_NE(load(), nullptr);
  // Same size, same time: only the mark tells.
  write_old_note(note("b.md"), "b.md txet\n");
  mark_search_index_all_stale(vault_);
  {
    CounterDelta delta;
    auto index = load();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(delta.notes_read(), 3u);
    EXPECT_EQ(body(*index, "b"), "b.md txet\n");
  }
  CounterDelta delta;
  ASSERT_NE(load(), nullptr);
  EXPECT_EQ(delta.notes_read(), 0u);
}

TEST_F(SearchIndexLoad, NothingChangedWritesNothing) {
  write_old_note(note("a.md"), "alpha\n");
  write_old_note(note("b.md"), "beta\n");
  ASSERT_NE(load(), nullptr);
  // Back-date the file so a rewrite would show in its time.
  set_mtime_offset(index_file(), -60);
  const std::uint64_t before = mtime_ns(index_file());
  const std::string bytes = read_text_file(index_file());

  mark();
  CounterDelta delta;
  auto index = load();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(delta.refreshes(), 1u);
  EXPECT_EQ(delta.notes_read(), 0u);
  EXPECT_EQ(delta.writes(), 0u);
  EXPECT_EQ(mtime_ns(index_file()), before);
  EXPECT_EQ(index->blob_offset, bytes.size() - index->blob.size());
  EXPECT_EQ(index->documents.size(), 2u);
}

TEST_F(SearchIndexLoad, ANewProcessReusesTheFile) {
  write_old_note(note("a.md"), "---\ntags: [T]\n---\nalpha\n");
  write_old_note(note("b.md"), "beta\n");
  auto built = load(true);
  ASSERT_NE(built, nullptr);

  forget_in_memory_index(vault_);
  CounterDelta delta;
  auto reloaded = load(true);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_NE(reloaded, built);
  EXPECT_EQ(delta.files_read(), 1u);
  EXPECT_EQ(delta.notes_read(), 0u);
  EXPECT_EQ(delta.writes(), 0u);
  EXPECT_EQ(reloaded->documents, built->documents);
  EXPECT_EQ(reloaded->facets, built->facets);
  EXPECT_EQ(reloaded->blob, built->blob);
}

TEST_F(SearchIndexLoad, ChangingTheHideFlagRebuildsFromNothing) {
  write_old_note(note("a.md"), "alpha\n");
  write_old_note(note("b.md"), "beta\n");
  ASSERT_NE(load(false), nullptr);
  EXPECT_EQ(read_text_file(index_file())[12], '\0');

  CounterDelta delta;
  auto hidden = load(true);
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->hide_ignored);
  EXPECT_EQ(delta.notes_read(), 2u);
  EXPECT_EQ(read_text_file(index_file())[12], '\x01');

  // A new process whose file has the other flag does not take it either.
  forget_in_memory_index(vault_);
  CounterDelta again;
  ASSERT_NE(load(false), nullptr);
  EXPECT_EQ(again.notes_read(), 2u);
  EXPECT_EQ(read_text_file(index_file())[12], '\0');
}

TEST_F(SearchIndexLoad, DeletedNoteIsDroppedWithoutReadingAnything) {
  write_old_note(note("a.md"), "alpha\n");
  write_old_note(note("b.md"), "beta\n");
  ASSERT_NE(load(), nullptr);
  fs::remove(note("a.md"));
  mark({note("a.md")});

  CounterDelta delta;
  auto index = load();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(delta.notes_read(), 0u);
  EXPECT_EQ(delta.writes(), 1u);
  EXPECT_EQ(titles(*index), (std::vector<std::string>{"b"}));
  EXPECT_EQ(index->documents[0].offset, 0u);
  EXPECT_EQ(read_search_index_file(index_file(), vault_)->documents.size(), 1u);
}

TEST_F(SearchIndexLoad, RejectedFilesAreRebuiltInTheCurrentVersion) {
  write_old_note(note("a.md"), "alpha\n");
  write_old_note(note("b.md"), "beta\n");
  ASSERT_NE(load(), nullptr);
  const std::string good = read_text_file(index_file());

  std::string version_one = good;
  version_one[8] = '\x01';
  const std::string corruptions[] = {good.substr(0, 12), good + "x", version_one, good.substr(0, good.size() - 3),
                                     std::string(good.size(), '\xff')};
  for (const std::string& bytes : corruptions) {
    forget_in_memory_index(vault_);
    write_text_file(index_file(), bytes);
    CounterDelta delta;
    auto index = load();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(delta.notes_read(), 2u);
    EXPECT_EQ(delta.writes(), 1u);
    EXPECT_EQ(read_text_file(index_file()), good);
  }
}

TEST_F(SearchIndexLoad, DeletedIndexFileIsRebuiltAtTheNextStaleMark) {
  write_old_note(note("a.md"), "alpha\n");
  ASSERT_NE(load(), nullptr);
  fs::remove(index_file());
  mark();
  CounterDelta delta;
  ASSERT_NE(load(), nullptr);
  // The index in memory knows when it was written: nothing is read again,
  // the file is written back from it.
  EXPECT_EQ(delta.notes_read(), 0u);
  EXPECT_EQ(delta.writes(), 1u);
  EXPECT_TRUE(fs::exists(index_file()));
}

// A new process maps the file and opens only the notes whose stamps
// changed; the index it writes is the one it then holds, mapped.
TEST_F(SearchIndexLoad, ANewProcessOpensOnlyTheFileAndTheChangedNotes) {
  for (const char* name : {"a.md", "b.md", "c.md", "e.md"}) write_old_note(note(name), std::string(name) + " old\n");
  ASSERT_NE(load(), nullptr);

  forget_in_memory_index(vault_);
  write_old_note(note("b.md"), "b rewritten with zebra\n", 1800);
  fs::remove(note("c.md"));
  write_old_note(note("d.md"), "d new\n");
  const std::uint64_t opens_before = files_opened_for_reading().this_thread;
  CounterDelta delta;
  auto index = load();
  ASSERT_NE(index, nullptr);
  // The index file, b and d, and the new file mapped as it was written.
  EXPECT_EQ(files_opened_for_reading().this_thread - opens_before, 4u);
  EXPECT_EQ(delta.files_read(), 1u);
  EXPECT_EQ(delta.notes_read(), 2u);
  EXPECT_EQ(delta.writes(), 1u);
  EXPECT_EQ(titles(*index), (std::vector<std::string>{"a", "b", "d", "e"}));
  EXPECT_EQ(body(*index, "b"), "b rewritten with zebra\n");
  EXPECT_EQ(body(*index, "e"), "e.md old\n");

  // Held through the new file's mapping: its bytes are the file's.
  ASSERT_NE(index->mapping, nullptr);
  EXPECT_EQ(index->owned_blob, nullptr);
  EXPECT_EQ(index->mapping->view(), read_text_file(index_file()));
  EXPECT_EQ(index->blob.data(), index->mapping->view().data() + index->blob_offset);
  EXPECT_EQ(index->indexed_before_ns, mtime_ns(index_file()));

  // The next change reads the one note and never the file again.
  write_old_note(note("a.md"), "a changed\n", 1700);
  mark();
  const std::uint64_t opens_again = files_opened_for_reading().this_thread;
  CounterDelta again;
  auto next = load();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(again.files_read(), 0u);
  EXPECT_EQ(again.notes_read(), 1u);
  EXPECT_EQ(files_opened_for_reading().this_thread - opens_again, 2u);  // a.md and the new file
  EXPECT_EQ(body(*next, "a"), "a changed\n");
}

// An index held by a search keeps reading its own bodies while a refresh
// replaces the file under it, or after the file is removed.
TEST_F(SearchIndexLoad, AHeldIndexStillReadsItsBodiesAfterTheFileIsReplaced) {
  write_old_note(note("a.md"), "alpha one\n");
  write_old_note(note("b.md"), "beta one\n");
  auto held = load();
  ASSERT_NE(held, nullptr);
  forget_in_memory_index(vault_);
  auto from_file = load();  // mapped from the file
  ASSERT_NE(from_file, nullptr);
  ASSERT_NE(from_file->mapping, nullptr);

  write_old_note(note("a.md"), "alpha two, longer than before\n", 1800);
  mark();
  auto replaced = load();
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(body(*replaced, "a"), "alpha two, longer than before\n");
  fs::remove(index_file());
  for (const auto* index : {held.get(), from_file.get()}) {
    EXPECT_EQ(body(*index, "a"), "alpha one\n");
    EXPECT_EQ(body(*index, "b"), "beta one\n");
  }
  EXPECT_EQ(body(*replaced, "b"), "beta one\n");
}

// Before any listing the cache folder may not exist yet: the first search
// makes it, and the next process finds the index there.
TEST_F(SearchIndexLoad, TheFirstWriteMakesTheCacheFolder) {
  write_old_note(note("a.md"), "alpha\n");
  const fs::path root = cache_.path() / "not" / "yet";
  CounterDelta delta;
  ASSERT_NE(load_search_index(root, vault_, false), nullptr);
  EXPECT_EQ(delta.writes(), 1u);
  EXPECT_TRUE(fs::is_regular_file(search_index_path(root, vault_)));
  // The same mode as the note cache's folder.
  const fs::path note_cache_folder = cache_.path() / "note-cache";
  ASSERT_TRUE(vault::cache::ensure_cache_parent_dir(note_cache_folder / "x.json"));
  EXPECT_EQ(fs::status(root).permissions(), fs::status(note_cache_folder).permissions());

  forget_in_memory_index(vault_);
  mark();
  CounterDelta again;
  ASSERT_NE(load_search_index(root, vault_, false), nullptr);
  EXPECT_EQ(again.notes_read(), 0u);
  EXPECT_EQ(again.writes(), 0u);
}

TEST_F(SearchIndexLoad, WriteFailureLogsAndKeepsTheRefreshedIndexInMemory) {
  write_old_note(note("a.md"), "alpha\n");
  // A cache folder that cannot be made: a file stands in its place.
  const fs::path missing_root = temp_.path() / "no-cache";
  write_text_file(missing_root, "");
  std::shared_ptr<const SearchIndex> owned;
  {
    test_support::ScopedLogCapture log;
    owned = load_search_index(missing_root, vault_, false);
    const auto lines = log.records();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log::Level::Warn);
    EXPECT_EQ(lines[0].target, "brelto_lib::search_index");
    EXPECT_EQ(lines[0].message, "Search index unavailable for " + vault_.string() +
                                    ": Failed to write the search index: Failed to create cache directory " +
                                    missing_root.string() + ": Not a directory");
  }
  // The index lives in owned memory, exactly sized, and serves the slot.
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->mapping, nullptr);
  ASSERT_NE(owned->owned_blob, nullptr);
  EXPECT_EQ(owned->blob, "alpha\n");
  EXPECT_EQ(search_index_slot(search_index_key_of(vault_))->current_index(), owned);

  // A later change reads only the changed note, though no file was written.
  write_old_note(note("b.md"), "beta\n");
  mark();
  test_support::ScopedLogCapture log;
  CounterDelta delta;
  auto refreshed = load_search_index(missing_root, vault_, false);
  ASSERT_NE(refreshed, nullptr);
  EXPECT_EQ(log.records().size(), 1u);
  EXPECT_EQ(delta.notes_read(), 1u);
  EXPECT_EQ(titles(*refreshed), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(search_index_slot(search_index_key_of(vault_))->current_index(), refreshed);
  // The mark was consumed by that load.
  EXPECT_EQ(load(), refreshed);
}

}  // namespace
}  // namespace brelto::search_index
