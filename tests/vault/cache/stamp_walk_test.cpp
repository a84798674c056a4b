// The stamp walk: what is stamped, under which key and relative path, links
// and their cycles, times.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "paths/name_case.hpp"
#include "vault/cache/stamp_walk.hpp"

namespace brelto::vault::cache {
namespace {

namespace fs = std::filesystem;
using testing::ScopedLogCapture;
using testing::set_modified_ns;
using testing::write_note;

std::vector<std::string> keys_of(const NoteStampTable& table) {
  std::vector<std::string> keys;
  for (const auto& [key, item] : table) keys.push_back(key);
  return keys;
}

std::vector<std::string> relatives_of(const NoteStampTable& table) {
  std::vector<std::string> paths;
  for (const auto& [key, item] : table) paths.push_back(item.relative_path);
  return paths;
}

class StampWalk : public ::testing::Test {
 protected:
  fs::path vault() const { return temp_ / "vault"; }
  NoteStampTable walk() const {
    auto table = walk_vault_stamps(vault());
    EXPECT_TRUE(table) << table.error();
    return table ? *table : NoteStampTable{};
  }
  void link(const fs::path& relative, const fs::path& target) const {
    fs::create_directories((vault() / relative).parent_path());
    fs::create_symlink(target, vault() / relative);
  }

  test_support::TempFolder temp_;
};

TEST_F(StampWalk, KeysAreLowerCasedWhereTheVaultFoldsCaseAndRelativePathsKeepTheirCase) {
  write_note(vault() / "Notes" / "Idea.md", "12345");
  write_note(vault() / "notes" / "other.md", "1");
  auto folded = walk_vault_stamps(vault(), paths::NameCase::folded);
  ASSERT_TRUE(folded) << folded.error();
  const NoteStampTable& table = *folded;
  EXPECT_EQ(keys_of(table), (std::vector<std::string>{"notes/idea.md", "notes/other.md"}));
  EXPECT_EQ(table.at("notes/idea.md").relative_path, "Notes/Idea.md");
  EXPECT_EQ(table.at("notes/idea.md").stamp, (FileStamp{5, 1700000000000000000ULL}));
}

// The test folder tells letter case apart, as Linux file systems do: every
// note there is its own key.
TEST_F(StampWalk, KeysKeepLetterCaseWhereTheVaultTellsItApart) {
  write_note(vault() / "Notes" / "Idea.md", "12345");
  write_note(vault() / "notes" / "idea.md", "1");
  write_note(vault() / "notes" / "IDEA.md", "12");
  ASSERT_EQ(paths::folder_name_case(vault()), paths::NameCase::exact);
  const NoteStampTable table = walk();
  EXPECT_EQ(keys_of(table), (std::vector<std::string>{"Notes/Idea.md", "notes/IDEA.md", "notes/idea.md"}));
  EXPECT_EQ(relatives_of(table), keys_of(table));
  EXPECT_EQ(table.at("notes/IDEA.md").stamp.size, 2u);
}

TEST_F(StampWalk, OnlyMarkdownFilesOutsideDotFolders) {
  write_note(vault() / "a.md", "a");
  write_note(vault() / "Upper.MD", "u");
  write_note(vault() / "essay.markdown", "e");
  write_note(vault() / "deep" / "er" / "b.md", "b");
  write_note(vault() / ".draft.md", "x");
  write_note(vault() / ".git" / "c.md", "x");
  write_note(vault() / ".brelto" / "c.md", "x");
  write_note(vault() / ".hidden" / "c.md", "x");
  write_note(vault() / "pic.png", "x");
  write_note(vault() / "notes.txt", "x");
  write_note(vault() / "md", "x");
  ASSERT_EQ(::mkfifo((vault() / "pipe.md").c_str(), 0644), 0);
  EXPECT_EQ(keys_of(walk()), (std::vector<std::string>{"Upper.MD", "a.md", "deep/er/b.md", "essay.markdown"}));
}

TEST_F(StampWalk, LinkedFoldersAreWalkedOncePerTarget) {
  write_note(vault() / "real" / "n.md", "n");
  link("mirror", "real");
  link("zz-second-mirror", "real");  // the same target as mirror
  link("loop", ".");                 // the vault itself
  link(".dot-link", "real");         // a link's name is not tested
  const std::vector<std::string> keys = keys_of(walk());
  EXPECT_TRUE(std::count(keys.begin(), keys.end(), "real/n.md") == 1);
  // Exactly one of the three links to `real` is walked: the first met.
  const int walked_links = static_cast<int>(std::count(keys.begin(), keys.end(), "mirror/n.md") +
                                            std::count(keys.begin(), keys.end(), "zz-second-mirror/n.md") +
                                            std::count(keys.begin(), keys.end(), ".dot-link/n.md"));
  EXPECT_EQ(walked_links, 1) << ::testing::PrintToString(keys);
  EXPECT_EQ(keys.size(), 2u) << ::testing::PrintToString(keys);
}

// The walk lists folders in parallel and names and sorts its notes on every
// core; its result must be the one-thread walk's (which names every note by
// vault_relative_path and records it in walk order) in every case where
// order or naming decides: which of several links to one folder is walked,
// which of two files with one key wins (the later in depth-first listing
// order, also for a name with `\` that spells another note's path), cycles,
// bind-mount-like repeats cut by the visited set, names that are not UTF-8,
// and the vault spelled with a trailing slash or through a link. Enough
// notes for the table to be built in parallel.
TEST_F(StampWalk, ParallelWalkGivesTheOneThreadWalksResult) {
  for (int f = 0; f < 60; ++f) {
    const fs::path folder = vault() / ("f" + std::to_string(f % 7)) / ("g" + std::to_string(f));
    for (int n = 0; n < 20; ++n) write_note(folder / ("n" + std::to_string(n) + ".md"), std::string(n + 1, 'x'));
  }
  write_note(vault() / "Case" / "Same.md", "upper", 1700000001);
  write_note(vault() / "case" / "same.md", "lower", 1700000002);
  write_note(vault() / "case" / "SAME.md", "shout", 1700000003);
  write_note(vault() / "f1\\g1" / "n1.md", "one", 1700000004);  // spells f1/g1/n1.md
  write_note(vault() / "f1" / "g1\\n2.md", "two", 1700000005);
  write_note(vault() / "\\lead.md", "lead", 1700000006);
  write_note(vault() / "target" / "deep" / "t.md", "t");
  link("f1/far/link-a", "../../target");  // deeper than link-b: met later level by level
  link("link-b", "target/deep");
  link("f2/link-c", "../target");
  link("f3/g3/back", "../..");
  link("f4/Same.md", "../case/same.md");
  link("out", "/");
  write_note(vault() / "bad\xff" / "n.md", "n");
  write_note(vault() / "bad\xfe.md", "n");
  write_note(vault() / ".hidden" / "n.md", "n");
  fs::create_directory_symlink(vault(), temp_ / "vault-link");
  for (const fs::path& spelled : {vault(), vault() / "", temp_ / "vault-link"}) {
    for (const paths::NameCase name_case : {paths::NameCase::exact, paths::NameCase::folded}) {
      std::vector<std::string> warned[2];
      NoteStampTable sequential;
      {
        ScopedLogCapture logs;
        VisitedFolders visited{fs::canonical(vault()).string()};
        walk_stamp_folder(spelled, spelled, name_case, visited, sequential);
        warned[0] = logs.messages("brelto_lib::vault");
      }
      ScopedLogCapture logs;
      auto parallel = walk_vault(spelled, name_case);
      ASSERT_TRUE(parallel) << parallel.error();
      warned[1] = logs.messages("brelto_lib::vault");
      EXPECT_EQ(parallel->table, sequential) << spelled;
      EXPECT_EQ(warned[1], warned[0]) << spelled;
      EXPECT_EQ(warned[1].size(), 2u) << spelled;
      EXPECT_GT(parallel->table.size(), 1200u);
      EXPECT_EQ(parallel->table.at("lead.md").stamp.size, 4u);
    }
  }
}

TEST_F(StampWalk, WalkTellsWhetherAGitignoreCanApplyToWhatItListed) {
  struct Case {
    std::string made;  // relative path of the `.gitignore`, empty for none
    bool kind_folder;
    bool expected;
  };
  const Case cases[] = {
      {"", false, false},
      {".gitignore", false, true},
      {"a/b/.gitignore", false, true},
      {".hidden/.gitignore", false, false},  // speaks only for a folder nothing is listed from
      {"a/.gitignore", true, false},         // a folder of that name
  };
  for (const Case& c : cases) {
    fs::remove_all(vault());
    write_note(vault() / "a" / "b" / "n.md", "n");
    fs::create_directories(vault() / ".hidden");
    if (!c.made.empty()) {
      if (c.kind_folder) {
        fs::create_directories(vault() / c.made);
      } else {
        test_support::write_text_file(vault() / c.made, "*.tmp\n");
      }
    }
    auto walked = walk_vault(vault(), paths::NameCase::exact);
    ASSERT_TRUE(walked);
    EXPECT_EQ(walked->holds_gitignore, c.expected) << c.made;
  }
}

TEST_F(StampWalk, LinkCycleIsFollowedOnceAndThenStopped) {
  write_note(vault() / "a" / "x.md", "x");
  link("a/loop", ".");  // a/loop → a
  EXPECT_EQ(relatives_of(walk()), (std::vector<std::string>{"a/loop/x.md", "a/x.md"}));
}

TEST_F(StampWalk, CycleThroughTwoLinkedFoldersEnds) {
  write_note(vault() / "p" / "p.md", "p");
  write_note(vault() / "q" / "q.md", "q");
  link("p/to-q", "../q");
  link("q/to-p", "../p");
  const NoteStampTable table = walk();
  EXPECT_LE(table.size(), 6u);
  EXPECT_TRUE(table.contains("p/p.md"));
  EXPECT_TRUE(table.contains("q/q.md"));
}

TEST_F(StampWalk, LinkedFilesCountWithTheirTargetsMetadata) {
  write_note(vault() / "target.md", "123456", 1700000500);
  link("alias.md", "target.md");
  link(".dot-alias.md", "target.md");
  link("broken.md", "missing.md");
  link("alias.txt", "target.md");
  const NoteStampTable table = walk();
  EXPECT_EQ(keys_of(table), (std::vector<std::string>{"alias.md", "target.md"}));
  EXPECT_EQ(table.at("alias.md").stamp, (FileStamp{6, 1700000500000000000ULL}));
}

TEST_F(StampWalk, TimesInFullNanosecondsAndNothingBefore1970) {
  write_note(vault() / "precise.md", "p");
  set_modified_ns(vault() / "precise.md", 1700000000, 123456789);
  write_note(vault() / "epoch.md", "e");
  set_modified_ns(vault() / "epoch.md", 0, 0);
  write_note(vault() / "before.md", "b");
  set_modified_ns(vault() / "before.md", -1, 0);
  write_note(vault() / "just-before.md", "b");
  set_modified_ns(vault() / "just-before.md", -1, 999999999);
  const NoteStampTable table = walk();
  EXPECT_EQ(keys_of(table), (std::vector<std::string>{"epoch.md", "precise.md"}));
  EXPECT_EQ(table.at("precise.md").stamp.mtime_nanos, 1700000000123456789ULL);
  EXPECT_EQ(table.at("epoch.md").stamp.mtime_nanos, 0u);
}

TEST_F(StampWalk, EqualKeysKeepTheFileMetLater) {
  write_note(vault() / "Same.md", "one");
  write_note(vault() / "same.md", "three");
  std::string later;
  for (const auto& item : fs::directory_iterator(vault())) later = item.path().filename().string();
  auto folded = walk_vault_stamps(vault(), paths::NameCase::folded);
  ASSERT_TRUE(folded) << folded.error();
  const NoteStampTable& table = *folded;
  ASSERT_EQ(keys_of(table), std::vector<std::string>{"same.md"});
  EXPECT_EQ(table.at("same.md").relative_path, later);
  EXPECT_EQ(table.at("same.md").stamp.size, later == "Same.md" ? 3u : 5u);
}

TEST_F(StampWalk, VaultWithoutNotesAndVaultThatIsNoFolder) {
  write_note(vault() / "pic.png", "x");
  EXPECT_TRUE(walk().empty());

  const std::string expected = "Vault path does not exist or is not a directory: " + (vault() / "pic.png").string();
  EXPECT_EQ(walk_vault_stamps(vault() / "pic.png").error(), expected);
  EXPECT_EQ(walk_vault_stamps(temp_ / "missing").error(),
            "Vault path does not exist or is not a directory: " + (temp_ / "missing").string());
}

TEST_F(StampWalk, VaultReachedThroughALinkKeepsItsOwnPaths) {
  write_note(vault() / "a.md", "a");
  link("self", ".");
  fs::create_symlink(vault(), temp_ / "vault-link");
  auto table = walk_vault_stamps(temp_ / "vault-link");
  ASSERT_TRUE(table) << table.error();
  // The link back to the vault is recognised through the canonical path.
  EXPECT_EQ(keys_of(*table), std::vector<std::string>{"a.md"});
}

TEST_F(StampWalk, StampMapKeepsKeysAndStamps) {
  write_note(vault() / "B.md", "bb", 1700000001);
  write_note(vault() / "a.md", "a", 1700000002);
  EXPECT_EQ(stamp_map(walk()),
            (StampMap{{"B.md", {2, 1700000001000000000ULL}}, {"a.md", {1, 1700000002000000000ULL}}}));
}

// Links are stamped only when their target stays inside the vault, as the
// note commands judge paths.
TEST_F(StampWalk, LinksLeadingOutOfTheVaultAreNotStamped) {
  write_note(vault() / "notes" / "n.md", "n");
  write_note(temp_ / "outside-secret.md", "secret");
  write_note(temp_ / "outside" / "secret.md", "secret");
  write_note(temp_ / "vault-sibling" / "s.md", "s");
  fs::create_directory_symlink("../vault/notes", temp_ / "outside" / "back");
  link("leak.md", "../outside-secret.md");
  link("out", "../outside");
  link("abs-out.md", temp_ / "outside" / "secret.md");
  link("sibling", "../vault-sibling");  // shares the vault's name as a prefix
  link("notes/up-out.md", "../../outside-secret.md");
  link("alias.md", "notes/n.md");
  link("abs-in.md", vault() / "notes" / "n.md");
  link("round-trip", "../outside/back");  // out and back in again
  EXPECT_EQ(keys_of(walk()), (std::vector<std::string>{"abs-in.md", "alias.md", "notes/n.md", "round-trip/n.md"}));
}

TEST_F(StampWalk, NamesThatAreNotUtf8AreLeftOutWithAWarning) {
  write_note(vault() / "good.md", "g");
  write_note(vault() / "caf\xFF.md", "bad");
  write_note(vault() / "bad\xFE" / "inner.md", "inner");
  write_note(vault() / "pic\xFF.png", "not a note");
  ScopedLogCapture logs;
  EXPECT_EQ(keys_of(walk()), std::vector<std::string>{"good.md"});
  std::vector<std::string> warned = logs.messages("brelto_lib::vault");
  std::sort(warned.begin(), warned.end());
  EXPECT_EQ(warned, (std::vector<std::string>{
                        "Skipping entry whose name is not valid UTF-8: " + vault().string() + "/bad\\xFE",
                        "Skipping entry whose name is not valid UTF-8: " + vault().string() + "/caf\\xFF.md"}));
}

}  // namespace
}  // namespace brelto::vault::cache
