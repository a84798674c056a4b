// Git paths: the normal form and the path of a file relative to the vault.

#include "vault/git_ignore/git_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_folder.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;

TEST(GitPath, NormalForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\b.md", "a/b.md"}, {"./a/b.md", "a/b.md"}, {"/a/b.md/", "a/b.md"}, {"././a", "a"},
      {"build/", "build"},   {"", ""},               {"./", ""},              {"///", ""},
      {".\\x", "x"},         {"a/./b", "a/./b"},     {".hidden", ".hidden"},  {"../a", "../a"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(normalize_git_path(given), expected) << given;
}

TEST(GitPath, PathBelowComparesParts) {
  EXPECT_EQ(path_below("/v", "/v/a/b.md"), fs::path("a/b.md"));
  EXPECT_EQ(path_below("/v/", "/v//a/./b.md"), fs::path("a/b.md"));
  EXPECT_EQ(path_below("/v", "/v"), fs::path());
  EXPECT_EQ(path_below("/v", "/vault/a.md"), std::nullopt);
  EXPECT_EQ(path_below("/v/a", "/v"), std::nullopt);
  EXPECT_EQ(path_below("v", "v/a.md"), fs::path("a.md"));
}

TEST(GitPath, RelativeToTheVault) {
  test_support::TempFolder tmp{"brelto-git-path"};
  const fs::path vault = tmp / "vault";
  fs::create_directories(vault / "notes");
  test_support::write_text_file(vault / "notes" / "a.md", "a");
  fs::create_directory_symlink(vault, tmp / "alias");

  EXPECT_EQ(git_relative_path(vault, vault / "notes" / "a.md"), "notes/a.md");
  // The file named through a link to the vault, and the vault through a link.
  EXPECT_EQ(git_relative_path(vault, tmp / "alias" / "notes" / "a.md"), "notes/a.md");
  EXPECT_EQ(git_relative_path(tmp / "alias", vault / "notes" / "a.md"), "notes/a.md");
  // Not resolvable, the vault itself, outside it.
  EXPECT_EQ(git_relative_path(tmp / "alias", vault / "missing.md"), std::nullopt);
  EXPECT_EQ(git_relative_path(vault, vault), std::nullopt);
  EXPECT_EQ(git_relative_path(vault, tmp / "alias"), std::nullopt);
  EXPECT_EQ(git_relative_path(vault, tmp.path()), std::nullopt);
  // A missing file below the vault as given needs no resolution.
  EXPECT_EQ(git_relative_path(vault, vault / "later" / "b.md"), "later/b.md");
}

}  // namespace
}  // namespace brelto::vault
