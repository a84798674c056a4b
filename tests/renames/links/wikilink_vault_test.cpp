// The link rewrite over a real vault folder: which files it reads, which it
// writes (atomically, and only when a link changed), what it counts, and
// what it tells the caches.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/atomic_file_testing.hpp"
#include "renames/wikilink_rewrite.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"

namespace brelto::renames {
namespace {

namespace fs = std::filesystem;
using test_support::expected_marks;
using test_support::read_text_file;
using test_support::take_vault_marks;
using test_support::TempFolder;
using test_support::write_text_file;
using Files = std::map<std::string, std::string>;

// Flags a non-fatal failure when no identity can be taken and returns a default FileIdentity, so
// the test keeps running and the comparison that uses it fails instead of dereferencing an empty
// result.
FileIdentity identity_of(const fs::path& file) {
  auto identity = file_identity(file);
  EXPECT_TRUE(identity) << file;
  return identity ? *identity : FileIdentity{};
}

// Each char goes through unsigned char first because std::tolower is undefined for negative values
// other than EOF; in the default C locale only A to Z change, so "Sub/B.MD" becomes "sub/b.md".
std::string ascii_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The marks a rewrite of `changed` (vault-relative) leaves.
test_support::VaultMarks marks_for(const fs::path& vault, const std::vector<std::string>& changed) {
  // Expected paths keep their spelling under the vault, while the matching dirty keys are the same
  // relative paths in lower case; "Projects/Plan.md" is expected under the key "projects/plan.md".
  std::vector<fs::path> paths;
  vault::cache::DirtyKeys keys;
  for (const auto& relative : changed) {
    paths.push_back(vault / relative);
    keys.insert(ascii_lower(relative));
  }
  return expected_marks(paths, keys);
}

class WikilinkVaultTest : public ::testing::Test {
 protected:
  // Drains whatever marks the vault already had, so the take_vault_marks comparison at the end of
  // a test sees only what the call under test left.
  void SetUp() override { take_vault_marks(vault_); }

  void write(const std::string& relative, std::string_view text) const { write_text_file(vault_ / relative, text); }
  std::string read(const std::string& relative) const { return read_text_file(vault_ / relative); }

  TempFolder folder_{"brelto-links"};
  // Declared after folder_ on purpose: members are initialised in declaration order, so this reads
  // the path of a folder that already exists.
  fs::path vault_ = folder_.path();
};

TEST_F(WikilinkVaultTest, RewritesEveryLinkingNoteOnceAndCountsFailures) {
  // Only the exact title and key link to the note; "[[old name]]" differs in case and spacing and
  // "[[old_name.md]]" carries an extension, so both survive in the rewritten text.
  const std::string links = "[[Old Name]], [[old_name]] and [[Old Name|see here]]; [[old name]] [[old_name.md]]\n";
  const std::string rewritten = "[[new_name]], [[new_name]] and [[new_name|see here]]; [[old name]] [[old_name.md]]\n";
  write("a.md", links);
  write("sub/deeper/b.md", "nothing here [[old name]] [[Old Name#Intro]]\n");
  // A dot folder such as .trash is still searched, unlike .git below.
  write(".trash/t.md", "[[old_name]]");
  write("new_name.md", "# New\nI was [[old_name]].\n");
  // Not valid UTF-8: the note cannot be read as text, is left byte for byte and is the one counted
  // as failed.
  write("bad.md", "\xff\xfe [[old_name]]");
  // c.markdown, d.MD and .md are not notes to the rewrite and stay as they were, although each
  // holds a matching link.
  write("c.markdown", "[[old_name]]");
  write("d.MD", "[[old_name]]");
  write(".md", "[[old_name]]");
  // The repository's own files are never a writer's business.
  write(".git/info/notes.md", "[[old_name]]");
  write("real/r.md", "[[Old Name]]");
  // real/r.md is rewritten and counted once though it can also be reached through linked, and
  // ext/e.md, reachable only through a directory link, keeps its old link.
  fs::create_directory_symlink("real", vault_ / "linked");
  // A link to a folder is no note, whatever its name.
  fs::create_directory_symlink("real", vault_ / "folder-link.md");
  TempFolder outside("brelto-links-outside");
  write_text_file(outside / "e.md", "[[old_name]]");
  fs::create_directory_symlink(outside.path(), vault_ / "ext");
  // A second name for a.md: an atomic replacement leaves it the old text.
  fs::create_hard_link(vault_ / "a.md", outside / "a-hard-link");

  // Files that must keep their identity as well as their bytes: the renamed note, the unreadable
  // one, the non-notes and the .git file are neither written nor replaced.
  const std::vector<std::string> untouched = {"sub/deeper/b.md", "new_name.md", "bad.md", "c.markdown",
                                              "d.MD",            ".md",         ".git/info/notes.md"};
  std::map<std::string, FileIdentity> before;
  for (const auto& name : untouched) before[name] = identity_of(vault_ / name);
  const FileIdentity a_before = identity_of(vault_ / "a.md");

  const LinkRewriteCounts counts =
      rewrite_wikilinks(vault_, {"Old Name", "old_name"}, "new_name", vault_ / "new_name.md");
  // Three rewrites: a.md, .trash/t.md and real/r.md; the one failure is bad.md.
  EXPECT_EQ(counts.updated, 3u);
  EXPECT_EQ(counts.failed, 1u);

  EXPECT_EQ(read("a.md"), rewritten);
  EXPECT_EQ(read(".trash/t.md"), "[[new_name]]");
  EXPECT_EQ(read("real/r.md"), "[[new_name]]");
  EXPECT_EQ(read_text_file(outside / "e.md"), "[[old_name]]");
  EXPECT_EQ(read("new_name.md"), "# New\nI was [[old_name]].\n");
  EXPECT_EQ(read("bad.md"), "\xff\xfe [[old_name]]");
  for (const auto& name : untouched) EXPECT_EQ(identity_of(vault_ / name), before[name]) << name;
  // A new inode shows the write replaced a.md with a fresh file instead of writing into it, which
  // is why the hard link read next still holds the original text.
  EXPECT_NE(identity_of(vault_ / "a.md").inode, a_before.inode);
  EXPECT_EQ(read_text_file(outside / "a-hard-link"), links);
  // Marks go only to the three rewritten notes, not to the failed or skipped ones.
  EXPECT_EQ(take_vault_marks(vault_), marks_for(vault_, {"a.md", ".trash/t.md", "real/r.md"}));
}

TEST_F(WikilinkVaultTest, TheRenamedNoteIsSkippedHoweverItsPathIsSpelled) {
  write("n/new.md", "[[old]]");
  write("other.md", "[[old]]");
  // The renamed note's path is spelled with "./" and a doubled slash; n/new.md must still be
  // recognised as that note and skipped, leaving a single update.
  const LinkRewriteCounts counts = rewrite_wikilinks(vault_, {"old"}, "n/new", vault_ / "./n//new.md");
  EXPECT_EQ(counts.updated, 1u);
  EXPECT_EQ(counts.failed, 0u);
  EXPECT_EQ(read("n/new.md"), "[[old]]");
  EXPECT_EQ(read("other.md"), "[[n/new]]");
}

TEST_F(WikilinkVaultTest, NoNamesReadsNothing) {
  write("a.md", "[[]] [[x]]");
  // Every name is empty, so there is nothing to match: the count of files opened for reading on
  // this thread must not move, and no marks may appear.
  const auto reads_before = files_opened_for_reading().this_thread;
  const LinkRewriteCounts counts = rewrite_wikilinks(vault_, {"", ""}, "y", vault_ / "y.md");
  EXPECT_EQ(counts.updated, 0u);
  EXPECT_EQ(counts.failed, 0u);
  EXPECT_EQ(files_opened_for_reading().this_thread, reads_before);
  EXPECT_EQ(read("a.md"), "[[]] [[x]]");
  EXPECT_EQ(take_vault_marks(vault_), test_support::VaultMarks{});
}

// A write that fails leaves that note whole and counts it; the others are
// still rewritten. (Few notes: the pass runs on this thread, where the hook
// is installed.)
TEST_F(WikilinkVaultTest, AFailedWriteCountsAndLeavesTheNoteAsItWas) {
  write("locked.md", "[[x]] locked");
  write("free.md", "[[x]] free");
  // The hook is given each temporary file just before it is renamed over its note; returning an
  // error for the one whose name contains "locked" makes only that note's write fail.
  detail::ScopedBeforeRenameHook refuse([](const fs::path& temp) {
    return temp.filename().string().find("locked") != std::string::npos ? std::make_error_code(std::errc::io_error)
                                                                       : std::error_code{};
  });
  const LinkRewriteCounts counts = rewrite_wikilinks(vault_, {"x"}, "y", vault_ / "y.md");
  EXPECT_EQ(counts.updated, 1u);
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(read("locked.md"), "[[x]] locked");
  EXPECT_EQ(read("free.md"), "[[y]] free");
  // Only the two notes remain: the refused write leaves no temporary file behind.
  EXPECT_EQ(test_support::names_in(vault_), (std::vector<std::string>{"free.md", "locked.md"}));
  EXPECT_EQ(take_vault_marks(vault_), marks_for(vault_, {"free.md"}));
}

// Enough notes for the pass to spread over threads.
TEST_F(WikilinkVaultTest, ManyNotesAreEachRewrittenOnce) {
  // 300 notes spread over seven folders f0 to f6; every third one (i = 0, 3, ..., 297) links to
  // Target, which gives exactly 100 expected updates.
  for (int i = 0; i < 300; ++i) {
    write("f" + std::to_string(i % 7) + "/n" + std::to_string(i) + ".md",
          i % 3 == 0 ? "[[Target]] " + std::to_string(i) : "[[other]] " + std::to_string(i));
  }
  const LinkRewriteCounts counts = rewrite_wikilinks(vault_, {"Target"}, "moved/target", vault_ / "moved/target.md");
  EXPECT_EQ(counts.updated, 100u);
  EXPECT_EQ(counts.failed, 0u);
  for (int i = 0; i < 300; ++i) {
    const std::string name = "f" + std::to_string(i % 7) + "/n" + std::to_string(i) + ".md";
    EXPECT_EQ(read(name), (i % 3 == 0 ? "[[moved/target]] " : "[[other]] ") + std::to_string(i)) << name;
  }
}

struct ApplyCase {
  const char* what;
  Files files;
  std::vector<DetectedRename> renames;
  Files changed;  // the files whose text the renames change, with that text
  // Sum, over the renames, of the notes each one changed; a note changed by two renames adds two.
  std::uint64_t count;
};

TEST_F(WikilinkVaultTest, AppliesEveryRenameOfTheListToEveryOtherNote) {
  const std::vector<ApplyCase> cases = {
      {"moved into a folder",
       {{"Projects/Plan.md", "[[Plan]] stays"}, {"index.md", "[[Plan]] and [[Plan|the plan]]"}},
       {{"Plan.md", "Projects/Plan.md"}},
       {{"index.md", "[[Projects/Plan]] and [[Projects/Plan|the plan]]"}},
       1},
      {"path, stem and title",
       {{"archive/my-plan.md", "x"}, {"a.md", "[[notes/my-plan]] [[my-plan]] [[My Plan]] [[my plan]]"}},
       {{"notes/my-plan.md", "archive/my-plan.md"}},
       {{"a.md", "[[archive/my-plan]] [[archive/my-plan]] [[archive/my-plan]] [[my plan]]"}},
       1},
      {"root note renamed",
       {{"new_name.md", "[[old_name]]"},
        {"n.md", "[[Old Name]], [[old_name]], [[Old Name|see here]] [[old name]] [[Old Name#Intro]] [[old_name.md]]"}},
       {{"old_name.md", "new_name.md"}},
       {{"n.md", "[[new_name]], [[new_name]], [[new_name|see here]] [[old name]] [[Old Name#Intro]] [[old_name.md]]"}},
       1},
      {"a note linking two renamed notes counts twice",
       {{"b2.md", ""}, {"d2.md", ""}, {"both.md", "[[a1]] [[c1]]"}, {"one.md", "[[c1|c]]"}, {"none.md", "[[e]]"}},
       {{"a1.md", "b2.md"}, {"c1.md", "d2.md"}},
       {{"both.md", "[[b2]] [[d2]]"}, {"one.md", "[[d2|c]]"}},
       3},
      // In list order: the first rename's result is what the second sees.
      // Each rename skips only its own new path.
      {"chained renames",
       {{"C.md", "[[A]] [[B]]"}, {"x.md", "[[A]] and [[B]]"}},
       {{"A.md", "B.md"}, {"B.md", "C.md"}},
       {{"C.md", "[[B]] [[B]]"}, {"x.md", "[[C]] and [[C]]"}},
       3},
      {"dot folder rewritten, unreadable note passed over",
       {{".trash/t.md", "[[gone]]"}, {"bad.md", "\xc3([[gone]]"}, {"moved.md", "[[gone]]"}},
       {{"gone.md", "moved.md"}},
       {{".trash/t.md", "[[moved]]"}},
       1},
      {"a rename to the same key changes nothing",
       {{"same.md", ""}, {"l.md", "[[same]]"}},
       {{"same.md", "same.md"}},
       {},
       0},
  };
  // Each case gets its own temporary vault, so files and marks of one case cannot leak into the
  // next.
  for (const ApplyCase& c : cases) {
    TempFolder folder("brelto-apply");
    const fs::path vault = folder.path();
    for (const auto& [name, text] : c.files) write_text_file(vault / name, text);
    take_vault_marks(vault);

    // For the chained case: A to B rewrites C.md and x.md (2), then B to C skips C.md, its own new
    // path, and rewrites x.md again (1), giving 3.
    EXPECT_EQ(apply_wikilink_renames(vault, c.renames), c.count) << c.what;
    std::vector<std::string> changed;
    for (const auto& [name, text] : c.files) {
      const auto after = c.changed.find(name);
      EXPECT_EQ(read_text_file(vault / name), after == c.changed.end() ? text : after->second)
          << c.what << ": " << name;
      // Notes not listed in changed must keep their text and get no mark.
      if (after != c.changed.end()) changed.push_back(name);
    }
    EXPECT_EQ(take_vault_marks(vault), marks_for(vault, changed)) << c.what;
  }
}

TEST_F(WikilinkVaultTest, AnEmptyRenameListReadsNothing) {
  write("a.md", "[[a]]");
  // With no renames there are no names, so not a single file may be opened.
  const auto reads_before = files_opened_for_reading().this_thread;
  EXPECT_EQ(apply_wikilink_renames(vault_, {}), 0u);
  EXPECT_EQ(files_opened_for_reading().this_thread, reads_before);
  EXPECT_EQ(take_vault_marks(vault_), test_support::VaultMarks{});
}

// One read and at most one write per note, whatever the number of renames.
TEST_F(WikilinkVaultTest, EachNoteIsReadAndWrittenOnceForTheWholeList) {
  write("hub.md", "[[one]] [[two]] [[three]]");
  write("leaf.md", "nothing");
  const FileIdentity leaf = identity_of(vault_ / "leaf.md");
  const auto reads_before = files_opened_for_reading().this_thread;
  int writes = 0;
  detail::ScopedBeforeRenameHook count_writes([&writes](const fs::path&) {
    ++writes;
    return std::error_code{};
  });
  EXPECT_EQ(apply_wikilink_renames(vault_, {{"one.md", "1.md"}, {"two.md", "2.md"}, {"three.md", "3.md"}}), 3u);
  // Two notes, two reads: each text is read once and carried through all three renames.
  EXPECT_EQ(files_opened_for_reading().this_thread - reads_before, 2u);
  // hub.md gets one write with all three links replaced; leaf.md, with none to change, gets no
  // write, and its unchanged identity below confirms it.
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(read("hub.md"), "[[1]] [[2]] [[3]]");
  EXPECT_EQ(identity_of(vault_ / "leaf.md"), leaf);
}

TEST_F(WikilinkVaultTest, ANoteWhoseWriteFailsAddsNothing) {
  write("locked.md", "[[p]] [[q]]");
  write("free.md", "[[p]]");
  detail::ScopedBeforeRenameHook refuse([](const fs::path& temp) {
    return temp.filename().string().find("locked") != std::string::npos ? std::make_error_code(std::errc::io_error)
                                                                       : std::error_code{};
  });
  // locked.md would have counted once for each rename; because its single write fails it adds
  // nothing, and only free.md counts, for p.
  EXPECT_EQ(apply_wikilink_renames(vault_, {{"p.md", "pp.md"}, {"q.md", "qq.md"}}), 1u);
  EXPECT_EQ(read("locked.md"), "[[p]] [[q]]");
  EXPECT_EQ(read("free.md"), "[[pp]]");
  EXPECT_EQ(take_vault_marks(vault_), marks_for(vault_, {"free.md"}));
}

}  // namespace
}  // namespace brelto::renames
