/*
 * Checks the path-text helpers and the name-case probe against table rows. normalize_path_key and
 * normalize_relative_path rewrite slashes and trim ends. vault_relative_path gives a file's part
 * below a vault, or an error naming both paths. The name-case tests build folders under a
 * TempFolder and compare probe_name_case, which has no answer for a missing folder, with
 * folder_name_case, which falls back to exact and keeps its first answer for a folder under any
 * spelling of it.
 */
#include "paths/path_key.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "paths/name_case.hpp"
#include "support/temp_folder.hpp"

namespace brelto::vault {
namespace {

struct KeyTextCase {
  std::string input;
  std::string expected;
};

TEST(PathKey, NormalizesSlashesPrivateTmpAndTrailingSlashes) {
  // /private/tmp is folded only as a whole leading component in that exact case, so tmpx, Private
  // and a nested private/tmp stay as they are. A run of slashes alone collapses to one slash, not
  // to empty text.
  const KeyTextCase cases[] = {
      {R"(C:\Notes\)", "C:/Notes"},
      {"C:/Notes", "C:/Notes"},
      {"/private/tmp/x/", "/tmp/x"},
      {"/private/tmp", "/tmp"},
      {"/private/tmpx", "/private/tmpx"},
      {"/Private/tmp/x", "/Private/tmp/x"},
      {"/a/private/tmp/x", "/a/private/tmp/x"},
      {"/", "/"},
      {"////", "/"},
      {"", ""},
      {"/Notes/Case", "/Notes/Case"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::normalize_path_key(c.input), c.expected) << c.input;
  }
}

TEST(PathKey, RelativePathNormaliser) {
  // Unlike the key normaliser, leading slashes go too, so "/" becomes empty text, while a doubled
  // slash inside, as in a//b, is kept.
  const KeyTextCase cases[] = {
      {R"(\sub\n.md\)", "sub/n.md"}, {"//a//b//", "a//b"}, {"/", ""}, {"", ""}, {"plain.md", "plain.md"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::normalize_relative_path(c.input), c.expected) << c.input;
  }
}

TEST(PathKey, VaultRelativePath) {
  struct Case {
    std::string vault;
    std::string file;
    std::string expected;
  };
  // Both sides are normalised before comparing, so a trailing backslash on the vault or its
  // /private/tmp spelling still matches, and the vault itself gives an empty relative path.
  const Case inside[] = {
      {R"(C:\V)", R"(C:\V\sub\n.md)", "sub/n.md"},
      {R"(C:\V)", R"(C:\V)", ""},
      {R"(C:\V\)", "C:/V", ""},
      {"/home/me/vault", "/home/me/vault/a/b.md", "a/b.md"},
      {"/private/tmp/v", "/tmp/v/n.md", "n.md"},
      {"/", "/etc/n.md", "etc/n.md"},
  };
  for (const auto& c : inside) {
    auto relative = paths::vault_relative_path(c.vault, c.file);
    ASSERT_TRUE(relative.has_value()) << c.file << ": " << relative.error();
    EXPECT_EQ(*relative, c.expected) << c.file;
  }
  // A sibling whose name begins with the vault's name, such as Vault2 after V, is outside, and so
  // is a path differing only in letter case. The message quotes both paths as given, not
  // normalised.
  const Case outside[] = {
      {R"(C:\V)", R"(C:\Vault2\n.md)", R"(File C:\Vault2\n.md is not inside vault C:\V)"},
      {R"(C:\V)", R"(c:\v\n.md)", R"(File c:\v\n.md is not inside vault C:\V)"},
      {"/home/me/vault/", "/home/me/other.md", "File /home/me/other.md is not inside vault /home/me/vault/"},
  };
  for (const auto& c : outside) {
    auto relative = paths::vault_relative_path(c.vault, c.file);
    ASSERT_FALSE(relative.has_value()) << c.file;
    EXPECT_EQ(relative.error(), c.expected);
  }
}

// The test folders live on a file system that tells letter case apart; a
// hard link under the swapped name stands in for a folder that folds it
// (the probe cannot tell the two apart, which is the point).
TEST(NameCase, ProbedFromANameInTheFolderThenFromTheFolderOwnName) {
  namespace fs = std::filesystem;
  test_support::TempFolder root{"brelto-name-case"};
  struct Case {
    const char* label;
    std::vector<const char*> files;      // created in the folder
    std::vector<const char*> hard_links;  // to the first file
    std::optional<paths::NameCase> expected;
  };
  const Case cases[] = {
      {"a note", {"Note.md"}, {}, paths::NameCase::exact},
      {"two notes of one name in two cases", {"Case.md", "case.md"}, {}, paths::NameCase::exact},
      {"the swapped name is the same file", {"Probe.md"}, {"pROBE.MD"}, paths::NameCase::folded},
      // No name with a letter in the folder: its own name decides.
      {"digits only", {"2024", "01.2"}, {}, paths::NameCase::exact},
      {"empty", {}, {}, paths::NameCase::exact},
  };
  // Each row gets its own folder (vault0, vault1 and so on), so an earlier row's files never reach
  // a later probe.
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = root / ("vault" + std::to_string(index++));
    fs::create_directories(folder);
    for (const char* name : c.files) test_support::write_text_file(folder / name, "x");
    // The link gives the first file a second name with every letter's case swapped, so the folder
    // answers to both spellings as a folding one would.
    for (const char* name : c.hard_links) fs::create_hard_link(folder / c.files.front(), folder / name);
    EXPECT_EQ(paths::probe_name_case(folder), c.expected);
    EXPECT_EQ(paths::folder_name_case(folder), c.expected.value_or(paths::NameCase::exact));
  }
  // A folder that does not exist leaves the probe without an answer, and folder_name_case falls
  // back to exact.
  EXPECT_EQ(paths::probe_name_case(root / "missing"), std::nullopt);
  EXPECT_EQ(paths::folder_name_case(root / "missing"), paths::NameCase::exact);
}

TEST(NameCase, RememberedPerCanonicalFolder) {
  namespace fs = std::filesystem;
  test_support::TempFolder root{"brelto-name-case"};
  const fs::path vault = root / "vault";
  test_support::write_text_file(vault / "Probe.md", "x");
  fs::create_hard_link(vault / "Probe.md", vault / "pROBE.MD");
  // The first question goes through the link, so the remembered answer must be keyed by the folder
  // the link resolves to for the vault's own path to find it below.
  fs::create_directory_symlink(vault, root / "vault-link");
  EXPECT_EQ(paths::folder_name_case(root / "vault-link"), paths::NameCase::folded);

  // Decided once: the probe now finds otherwise, the remembered rule stays,
  // under every spelling of the folder.
  fs::remove(vault / "pROBE.MD");
  EXPECT_EQ(paths::probe_name_case(vault), paths::NameCase::exact);
  EXPECT_EQ(paths::folder_name_case(vault), paths::NameCase::folded);
  EXPECT_EQ(paths::folder_name_case(root / "vault" / "."), paths::NameCase::folded);
}

}  // namespace
}  // namespace brelto::vault
