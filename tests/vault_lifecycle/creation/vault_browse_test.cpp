// The vault-location browser on real folders: which sub-folders are
// listed and in what order, the cap, whether each holds notes or nothing,
// the folder chosen, and new folders made while browsing.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "support/temp_folder.hpp"
#include "vault_lifecycle/creation/vault_browse.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;
using test_support::write_text_file;

// Keeps only the names of the listing's entries, in the order they were listed.
std::vector<std::string> browse_names(const VaultBrowseListing& listing) {
  std::vector<std::string> names;
  for (const auto& entry : listing.entries) names.push_back(entry.name);
  return names;
}

// `home_` is a path under the temp folder that does not exist until a test creates it. `list`
// passes it as the home folder for every call.
class VaultBrowse : public ::testing::Test {
 protected:
  Result<VaultBrowseListing> list(const fs::path& folder) { return list_vault_browse_folders(folder.string(), home_); }

  test_support::TempFolder tmp_{"brelto-browse"};
  fs::path home_ = tmp_ / "home";
};

// `folder_holds_markdown` searches the folder and every folder below it for a ".md" name in any
// letter case. It skips dot files and dot folders, and gives false for a missing folder.
TEST_F(VaultBrowse, MarkdownIsFoundInTheFolderOrBelowIt) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // relative to the probed folder
    bool holds;
  };
  const Case cases[] = {
      {"a note directly, in any letter case", {"Readme.MD"}, true},
      {"a note two folders down", {"a/b/note.md"}, true},
      {"only in a dot folder", {".notes/note.md", "plain.txt"}, false},
      {"a dot note", {".hidden.md"}, false},
      {"no note at all", {"a.txt", "b/c.markdown", "md"}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, named by its description, so the files of one case cannot
    // make another's answer true.
    const fs::path folder = tmp_ / c.what;
    fs::create_directories(folder);
    for (const auto& file : c.files) write_text_file(folder / file, "x");
    EXPECT_EQ(folder_holds_markdown(folder), c.holds) << c.what;
  }
  // A link named like a note counts as one; a folder so named does not.
  fs::create_directories(tmp_ / "linked" / "x");
  fs::create_directory_symlink(tmp_ / "linked" / "x", tmp_ / "linked" / "folder.md");
  EXPECT_TRUE(folder_holds_markdown(tmp_ / "linked"));
  fs::create_directories(tmp_ / "named" / "folder.md");
  EXPECT_FALSE(folder_holds_markdown(tmp_ / "named"));
  EXPECT_FALSE(folder_holds_markdown(tmp_ / "missing"));
}

// Every entry read counts against the budget of 200, whatever it is: the
// folder's own listing is read whole before the sub-folder with the note.
TEST_F(VaultBrowse, TheSearchStopsAfterTwoHundredEntries) {
  // With 199 files, the files and the folder already take 200 entries, so the note would be the
  // 201st and is never reached.
  for (const std::size_t plain : {198u, 199u}) {
    const fs::path folder = tmp_ / std::to_string(plain);
    for (std::size_t i = 0; i < plain; ++i) write_text_file(folder / ("file" + std::to_string(i) + ".txt"), "");
    write_text_file(folder / "deeper" / "note.md", "");
    // 198 files and the folder are 199 entries, the note the 200th.
    EXPECT_EQ(folder_holds_markdown(folder), plain == 198) << plain;
  }
  // Dot entries are counted too.
  const fs::path dots = tmp_ / "dots";
  // 199 dot files and the folder use up the 200 entries, even though the dot files are otherwise
  // skipped.
  for (int i = 0; i < 199; ++i) write_text_file(dots / (".dot" + std::to_string(i)), "");
  write_text_file(dots / "deeper" / "note.md", "");
  EXPECT_FALSE(folder_holds_markdown(dots));
}

// Only real, non-dot sub-folders are listed: files, dot folders and links to folders are left out,
// even `aaa-link`, which would sort first. The third value is true only for beta, which holds a
// note. The fourth is true only for alpha2, which has no entries at all; Zed, with just a dot
// file, counts as not empty.
TEST_F(VaultBrowse, ListsPlainSubFoldersSortedWithTheirFlags) {
  const fs::path root = tmp_ / "root";
  write_text_file(root / "beta" / "Readme.MD", "# Beta\n");
  write_text_file(root / "Alpha" / "sub" / "x.txt", "");
  fs::create_directories(root / "alpha2");
  write_text_file(root / "Zed" / ".only-hidden", "");
  fs::create_directories(root / ".git");
  fs::create_directories(root / ".config");
  write_text_file(root / "note.md", "a file is no folder");
  fs::create_directory_symlink(root / "beta", root / "link-to-beta");
  fs::create_directories(tmp_ / "elsewhere");
  fs::create_directory_symlink(tmp_ / "elsewhere", root / "aaa-link");

  auto listing = list(root);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, root.string());
  EXPECT_EQ(listing->parent, tmp_.path().string());
  EXPECT_FALSE(listing->truncated);
  const std::vector<VaultBrowseEntry> expected = {
      {"Alpha", (root / "Alpha").string(), false, false},
      {"alpha2", (root / "alpha2").string(), false, true},
      {"beta", (root / "beta").string(), true, false},
      {"Zed", (root / "Zed").string(), false, false},
  };
  EXPECT_EQ(listing->entries, expected);
}

TEST_F(VaultBrowse, OrderIsByLowerCaseBytesAndStableForEqualKeys) {
  const fs::path root = tmp_ / "root";
  // The test accepts b and B in either order, because both give the same key "b".
  for (const char* name : {"b", "ÄRGER", "a", "Éa", "B", "ab", "Z"}) fs::create_directories(root / name);
  auto listing = list(root);
  ASSERT_TRUE(listing);
  const auto names = browse_names(*listing);
  // Lower case, compared as UTF-8 bytes: a < ab < b = B < z < ärger < éa.
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), (std::vector<std::string>{"a", "ab"}));
  EXPECT_TRUE((names[2] == "b" && names[3] == "B") || (names[2] == "B" && names[3] == "b"));
  EXPECT_EQ(std::vector<std::string>(names.begin() + 4, names.end()),
            (std::vector<std::string>{"Z", "ÄRGER", "Éa"}));
}

// The listing stops at 500 folders and is marked truncated only when a 501st exists. The kept
// entries are sorted by raw name.
TEST_F(VaultBrowse, AtMostFiveHundredFoldersTheFirstFound) {
  for (const int count : {500, 501}) {
    const fs::path root = tmp_ / std::to_string(count);
    for (int i = 0; i < count; ++i) fs::create_directories(root / ("f" + std::to_string(i)));
    auto listing = list(root);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->entries.size(), 500u) << count;
    EXPECT_EQ(listing->truncated, count == 501) << count;
    EXPECT_TRUE(std::is_sorted(listing->entries.begin(), listing->entries.end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }));
  }
  // Files and dot folders do not count towards the cap.
  const fs::path mixed = tmp_ / "mixed";
  for (int i = 0; i < 500; ++i) fs::create_directories(mixed / ("f" + std::to_string(i)));
  for (int i = 0; i < 20; ++i) write_text_file(mixed / ("file" + std::to_string(i)), "");
  fs::create_directories(mixed / ".hidden");
  auto listing = list(mixed);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->entries.size(), 500u);
  EXPECT_FALSE(listing->truncated);
}

// A missing, empty or blank path, including U+3000, falls back to the home folder. A typed path is
// trimmed first.
TEST_F(VaultBrowse, TheFolderIsTheTrimmedPathOrTheHomeFolder) {
  fs::create_directories(home_ / "Documents");
  write_text_file(tmp_ / "file.txt", "");
  for (const std::optional<std::string>& path :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \t\u3000")}) {
    auto listing = list_vault_browse_folders(path, home_);
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(listing->path, home_.string());
    EXPECT_EQ(browse_names(*listing), std::vector<std::string>{"Documents"});
  }
  auto trimmed = list_vault_browse_folders("  " + home_.string() + "\n", home_);
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->path, home_.string());

  struct Case {
    std::optional<std::string> path;
    std::optional<fs::path> home;
    std::string error;
  };
  // With no home folder only a blank path fails. "~" is not expanded, so it fails as a relative
  // path. The "Not a folder" errors name the trimmed path, and an embedded NUL is refused.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Could not determine the home directory"},
      {"  ", std::nullopt, "Could not determine the home directory"},
      {"relative/folder", home_, "Folder path must be absolute"},
      {"~", home_, "Folder path must be absolute"},
      {"~/Documents", home_, "Folder path must be absolute"},
      {" " + (tmp_ / "missing").string() + " ", home_, "Not a folder: " + (tmp_ / "missing").string()},
      {(tmp_ / "file.txt").string(), home_, "Not a folder: " + (tmp_ / "file.txt").string()},
      {home_.string() + std::string(1, '\0') + "x", home_, "Path must not contain a NUL character"},
  };
  for (const Case& c : cases) {
    // Compares the whole Result, so both the failure and its exact message must match.
    EXPECT_EQ(list_vault_browse_folders(c.path, c.home), Result<VaultBrowseListing>(fail(c.error)))
        << c.path.value_or("(none)");
  }
}

// "/" is listed with no parent. A trailing separator is dropped before the parent is worked out,
// so the parent of "x/" is the temp folder.
TEST_F(VaultBrowse, TheRootHasNoParent) {
  auto listing = list_vault_browse_folders("/", home_);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, "/");
  EXPECT_EQ(listing->parent, std::nullopt);
  EXPECT_FALSE(listing->entries.empty());
  // A trailing separator does not make the folder its own parent.
  fs::create_directories(tmp_ / "x");
  auto slashed = list_vault_browse_folders((tmp_ / "x").string() + "/", home_);
  ASSERT_TRUE(slashed);
  EXPECT_EQ(slashed->parent, tmp_.path().string());
}

// The name is trimmed, then checked in this order: empty, "." or "..", any separator ("/", "\\" or
// NUL), a leading dot, then any existing entry, whether file, folder or link. Because separators
// are checked before the dot, "../escape" reports a separator. The parent gets the same checks as
// browsing. On success the call returns the path it made.
TEST_F(VaultBrowse, NewFoldersAreCheckedThenMade) {
  const fs::path parent = tmp_ / "parent";
  write_text_file(parent / "taken.txt", "");
  fs::create_directories(parent / "Existing");
  fs::create_directory_symlink(parent / "Existing", parent / "link");
  struct Case {
    std::string parent;
    std::string name;
    Result<std::string> reply;
  };
  const std::string p = parent.string();
  const Case cases[] = {
      {p, "", fail("Folder name cannot be empty")},
      {p, " \t ", fail("Folder name cannot be empty")},
      {p, " . ", fail("Folder name is not valid")},
      {p, "..", fail("Folder name is not valid")},
      {p, "a/b", fail("Folder name cannot contain a path separator")},
      {p, "a\\b", fail("Folder name cannot contain a path separator")},
      {p, std::string("a\0b", 3), fail("Folder name cannot contain a path separator")},
      {p, "../escape", fail("Folder name cannot contain a path separator")},
      {p, ".hidden", fail("Folder name cannot start with a dot")},
      {p, "taken.txt", fail("A folder named taken.txt already exists here")},
      {p, " Existing ", fail("A folder named Existing already exists here")},
      {p, "link", fail("A folder named link already exists here")},
      {"relative", "x", fail("Folder path must be absolute")},
      {"~/x", "x", fail("Folder path must be absolute")},
      {" " + (tmp_ / "missing").string(), "x", fail("Not a folder: " + (tmp_ / "missing").string())},
      {(parent / "taken.txt").string(), "x", fail("Not a folder: " + (parent / "taken.txt").string())},
      // Made, with the name trimmed and the parent as it was typed (trimmed).
      {"  " + p + " ", "  New Folder ", (parent / "New Folder").string()},
      // Only the rules above apply: names the system takes are made.
      {p, "con", (parent / "con").string()},
      {p, "a:b?", (parent / "a:b?").string()},
      {(parent / "link").string(), "inside", (parent / "link" / "inside").string()},
  };
  for (const Case& c : cases) EXPECT_EQ(create_browse_folder(c.parent, c.name), c.reply) << c.parent << " | " << c.name;
  EXPECT_EQ(test_support::names_in(parent),
            (std::vector<std::string>{"Existing", "New Folder", "a:b?", "con", "link", "taken.txt"}));
  EXPECT_EQ(test_support::names_in(parent / "Existing"), std::vector<std::string>{"inside"});
  // Nothing was made outside the parent by the "../escape" attempt.
  EXPECT_FALSE(fs::exists(tmp_ / "escape"));
}

}  // namespace
}  // namespace brelto::vault_lifecycle
