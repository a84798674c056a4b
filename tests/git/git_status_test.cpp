// The changed notes of a vault against real repositories (the vault at the
// top and in a subfolder, awkward names, line counts), and the readers of
// git's NUL-separated status and numstat output.

#include "git/git_status.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using testing::GitSettings;
using testing::GitWrapper;
using test_support::GitRepo;
using Counts = std::tuple<std::optional<std::uint64_t>, std::optional<std::uint64_t>, bool>;

std::string pieces(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) {
    out += part;
    out += '\0';
  }
  return out;
}

// relativePath -> status of a listing.
std::map<std::string, std::string> statuses(const std::vector<ModifiedFile>& files) {
  std::map<std::string, std::string> out;
  for (const auto& file : files) out[file.relative_path] = file.status;
  return out;
}

const ModifiedFile* find_file(const std::vector<ModifiedFile>& files, const std::string& relative) {
  auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.relative_path == relative; });
  return it == files.end() ? nullptr : &*it;
}

Counts counts_of(const ModifiedFile& file) { return {file.added_lines, file.deleted_lines, file.binary}; }

TEST(GitStatusRecords, SplitsAtNulDroppingEmptyPiecesAndRepairingBytes) {
  EXPECT_EQ(split_nul_records(std::string("a\0\0b\xff\0", 6)), (std::vector<std::string>{"a", "b\xEF\xBF\xBD"}));
  EXPECT_EQ(split_nul_records(std::string("tail", 4)), (std::vector<std::string>{"tail"}));
  EXPECT_TRUE(split_nul_records("").empty());
}

TEST(GitStatusRecords, RenamesAndCopiesSkipTheirOldPathShortPiecesAreIgnored) {
  const auto entries = parse_status_records(split_nul_records(
      pieces({"R  new.md", "old.md", "ab", " M a b.md", " C copy.md", "orig.md", "?? line\nbreak.md", "MM x"})));
  EXPECT_EQ(entries, (std::vector<StatusEntry>{{"R ", "new.md"},
                                               {" M", "a b.md"},
                                               {" C", "copy.md"},
                                               {"??", "line\nbreak.md"},
                                               {"MM", "x"}}));
}

TEST(GitStatusRecords, StatusWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"M ", "modified"}, {" M", "modified"}, {"MM", "modified"}, {"A ", "added"},   {"AM", "modified"},
      {" D", "deleted"},  {"D ", "deleted"},  {"RD", "modified"}, {"R ", "renamed"}, {"RM", "renamed"},
      {"??", "untracked"}, {"UU", "modified"}, {"C ", "modified"}, {"AD", "modified"},
  };
  for (auto [code, word] : cases) EXPECT_EQ(status_word(code), word) << '"' << code << '"';
}

TEST(GitStatusRecords, LineCountFields) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"12", 12}, {"0", 0}, {"+7", 7}, {"-", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt},
      {"1a", std::nullopt}, {" 1", std::nullopt}, {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
  };
  for (auto [field, value] : cases) EXPECT_EQ(parse_line_count(field), value) << '"' << field << '"';
}

TEST(GitStatusRecords, NumstatRecords) {
  const auto map = parse_numstat_records(split_nul_records(pieces({
      "12\t0\ta.md", "-\t-\tpic.md", "3\t1\t", "old.md", "new.md", "no tabs", "1\tonly one tab",
      "5\t5\ta.md", "2\t2\tweird\tname.md", "4\t4\t", "dangling.md",
  })));
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at("a.md"), (NumstatEntry{5, 5, false})) << "the later record wins";
  EXPECT_EQ(map.at("pic.md"), (NumstatEntry{std::nullopt, std::nullopt, true}));
  EXPECT_EQ(map.at("new.md"), (NumstatEntry{3, 1, false}));
  EXPECT_EQ(map.at("weird\tname.md"), (NumstatEntry{2, 2, false}));
  EXPECT_FALSE(map.contains("old.md"));
}

TEST(GitStatusRecords, TextLines) {
  const std::pair<std::string_view, std::uint64_t> cases[] = {
      {"", 0}, {"\n", 1}, {"a", 1}, {"a\nb", 2}, {"a\nb\n", 2}, {"a\r\nb\r\n", 2}, {"\r", 1}, {"\n\n", 2},
  };
  for (auto [text, lines] : cases) EXPECT_EQ(count_text_lines(text), lines) << '"' << text << '"';
}

// The vault at the top of its repository, every kind of change at once,
// with names that only the NUL-separated form carries unharmed.
TEST(ModifiedFiles, EveryKindOfChangeAtTheTopOfTheRepository) {
  GitSettings settings;
  GitRepo repo;
  repo.write("a.md", "one\ntwo\nthree\n");
  repo.write("b.md", "b\n");
  repo.write("d.md", "a fairly long note\nthat keeps its text\nwhen it moves\n");
  repo.write("notes/a.txt", "t\n");
  repo.write("image.png", "png");
  repo.write("with space.md", "s\n");
  repo.write("\xC3\xBCnic\xC3\xB6" "de \xC3\xB1.md", "u\n");
  repo.write("quo\"te.md", "q\n");
  repo.write("pic.md", std::string("bin\0ary", 7));
  repo.write("clean.md", "clean\n");
  repo.commit_all("base");

  repo.write("a.md", "one\n2\nthree\nfour\n");
  repo.write("e.md", "new\n");
  repo.git({"add", "e.md"});
  fs::remove(repo / "b.md");
  repo.git({"mv", "d.md", "renamed.md"});
  repo.write("untracked.md", "x\ny");
  repo.write("deep/er/u.md", "\n");
  repo.write("notes/a.txt", "t2\n");
  repo.write("image.png", "png2");
  repo.write("Note.MD", "upper\n");
  repo.write("with space.md", "s2\n");
  repo.write("\xC3\xBCnic\xC3\xB6" "de \xC3\xB1.md", "u2\n");
  repo.write("quo\"te.md", "q2\n");
  repo.write("line\nbreak.md", "lb\n");
  repo.write("pic.md", std::string("bin\0ary2", 8));

  auto files = list_modified_files(repo.root(), true);
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(statuses(*files), (std::map<std::string, std::string>{
                                  {"a.md", "modified"},
                                  {"b.md", "deleted"},
                                  {"e.md", "added"},
                                  {"renamed.md", "renamed"},
                                  {"untracked.md", "untracked"},
                                  {"deep/er/u.md", "untracked"},
                                  {"with space.md", "modified"},
                                  {"\xC3\xBCnic\xC3\xB6" "de \xC3\xB1.md", "modified"},
                                  {"quo\"te.md", "modified"},
                                  {"line\nbreak.md", "untracked"},
                                  {"pic.md", "modified"},
                              }));
  EXPECT_EQ(counts_of(*find_file(*files, "a.md")), (Counts{2, 1, false}));
  EXPECT_EQ(counts_of(*find_file(*files, "b.md")), (Counts{0, 1, false}));
  EXPECT_EQ(counts_of(*find_file(*files, "e.md")), (Counts{1, 0, false}));
  EXPECT_EQ(counts_of(*find_file(*files, "renamed.md")), (Counts{0, 0, false})) << "stored under the new path";
  EXPECT_EQ(counts_of(*find_file(*files, "untracked.md")), (Counts{2, std::nullopt, false}));
  EXPECT_EQ(counts_of(*find_file(*files, "deep/er/u.md")), (Counts{1, std::nullopt, false}));
  EXPECT_EQ(counts_of(*find_file(*files, "pic.md")), (Counts{std::nullopt, std::nullopt, true}));
  EXPECT_EQ(counts_of(*find_file(*files, "quo\"te.md")), (Counts{1, 1, false}));

  const ModifiedFile& spaced = *find_file(*files, "with space.md");
  EXPECT_EQ(spaced.path, (repo.root() / "with space.md").string());

  // git's order, not ours: the list follows the status output.
  std::vector<std::string> order;
  for (const auto& file : *files) order.push_back(file.relative_path);
  std::vector<std::string> git_order;
  for (const auto& entry : parse_status_records(split_nul_records(
           repo.git({"status", "--porcelain=v1", "-z", "--untracked-files=all"})))) {
    if (entry.path.ends_with(".md")) git_order.push_back(entry.path);
  }
  EXPECT_EQ(order, git_order);
}

// A vault two levels down: changes elsewhere in the repository, also in a
// sibling whose name starts alike or that a wildcard in the vault's name
// would match, never appear; paths are made vault-relative.
TEST(ModifiedFiles, VaultInASubfolderSeesOnlyItsOwnChanges) {
  GitSettings settings;
  GitRepo repo;
  for (const char* file : {"notes/v*/a.md", "notes/v*/sub/b.md", "notes/vx/a.md", "notes/v*x/a.md", "other/a.md",
                           "top.md"}) {
    repo.write(file, "1\n");
  }
  repo.commit_all("base");
  for (const char* file : {"notes/v*/a.md", "notes/v*/sub/b.md", "notes/vx/a.md", "notes/v*x/a.md", "other/a.md",
                           "top.md"}) {
    repo.write(file, "2\n");
  }
  repo.write("notes/v*/new.md", "n\n");
  repo.write("notes/vx/new.md", "n\n");

  const fs::path vault = repo / "notes" / "v*";
  auto files = list_modified_files(vault, true);
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(statuses(*files), (std::map<std::string, std::string>{
                                  {"a.md", "modified"}, {"sub/b.md", "modified"}, {"new.md", "untracked"}}));
  EXPECT_EQ(find_file(*files, "sub/b.md")->path, (vault / "sub/b.md").string());
  EXPECT_EQ(counts_of(*find_file(*files, "a.md")), (Counts{1, 1, false}));
}

TEST(ModifiedFiles, WithoutStatsNoCountingRunsAndNoCounts) {
  GitWrapper wrapper;
  GitRepo repo;
  repo.write("a.md", "1\n");
  repo.commit_all("base");
  repo.write("a.md", "2\n");
  repo.write("u.md", "u\n");

  auto files = list_modified_files(repo.root(), false);
  ASSERT_TRUE(files) << files.error();
  ASSERT_EQ(files->size(), 2u);
  for (const auto& file : *files) EXPECT_EQ(counts_of(file), (Counts{std::nullopt, std::nullopt, false}));
  for (const auto& run : wrapper.runs()) {
    EXPECT_EQ(run.find("diff"), std::string::npos) << run;
    EXPECT_EQ(run.find("--verify"), std::string::npos) << run;
  }
}

TEST(ModifiedFiles, RepositoryWithoutCommitsCountsOnlyUntrackedNotes) {
  GitSettings settings;
  GitRepo repo;
  repo.write("staged.md", "a\nb\n");
  repo.git({"add", "staged.md"});
  repo.write("u.md", "a\nb\n");
  repo.write("empty.md", "");
  repo.write("bad.md", "\xff\xfe\n");

  auto files = list_modified_files(repo.root(), true);
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(statuses(*files), (std::map<std::string, std::string>{{"staged.md", "added"},
                                                                  {"u.md", "untracked"},
                                                                  {"empty.md", "untracked"},
                                                                  {"bad.md", "untracked"}}));
  EXPECT_EQ(counts_of(*find_file(*files, "staged.md")), (Counts{std::nullopt, std::nullopt, false}));
  EXPECT_EQ(counts_of(*find_file(*files, "u.md")), (Counts{2, std::nullopt, false}));
  EXPECT_EQ(counts_of(*find_file(*files, "empty.md")), (Counts{0, std::nullopt, false}));
  EXPECT_EQ(counts_of(*find_file(*files, "bad.md")), (Counts{std::nullopt, std::nullopt, false}));
}

TEST(ModifiedFiles, NoWorkTreeIsAnEmptyListOtherFailuresAreErrors) {
  GitSettings settings;
  test_support::TempFolder tmp{"brelto-git-status"};
  {
    test_support::ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", tmp.path().parent_path().string());
    auto files = list_modified_files(tmp.path(), true);
    ASSERT_TRUE(files) << files.error();
    EXPECT_TRUE(files->empty());
  }
  EXPECT_EQ(list_modified_files(tmp / "missing", false).error(), kInvalidVault);

  // An index git cannot read fails the status run with git's own words.
  GitRepo repo;
  repo.write("a.md", "1\n");
  repo.commit_all("base");
  test_support::write_text_file(repo / ".git" / "index", "garbage");
  auto broken = list_modified_files(repo.root(), false);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("git status failed: ")) << broken.error();
  EXPECT_NE(broken.error().find("index"), std::string::npos) << broken.error();
  EXPECT_NE(broken.error().back(), '\n') << "trimmed";
}

}  // namespace
}  // namespace brelto::git
