// The vault's `.gitignore` seed: written byte for byte where nothing
// stands, never over anything that does.

#include "vault_lifecycle/vault_gitignore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;

// Tests ensure_vault_gitignore. It writes a fixed 189-byte seed when nothing stands at .gitignore,
// and reports false without writing when anything does: a user file, a dangling symlink or a
// directory. On success the result holds whether the file was written; on failure it holds "Failed
// to write .gitignore:" followed by the OS message.
TEST(VaultGitignore, SeedIsWrittenWhereNothingStands) {
  test_support::TempFolder vault{"brelto-gitignore"};
  auto written = ensure_vault_gitignore(vault.path());
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(*written);
  const std::string expected =
      "# brelto app files (machine-specific, never commit)\n.brelto/settings.json\n.brelto-sync/\n\n# macOS\n"
      ".DS_Store\n.AppleDouble\n.LSOverride\n\n# Thumbnails\n._*\n\n# Editors\n.vscode/\n.idea/\n*.swp\n*.swo\n";
  // The size check guards the literal itself, so a changed seed needs both values updated.
  EXPECT_EQ(expected.size(), 189u);
  EXPECT_EQ(test_support::read_text_file(vault / ".gitignore"), expected);

  // A second call finds it and writes nothing.
  auto again = ensure_vault_gitignore(vault.path());
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(*again);
}

TEST(VaultGitignore, AnythingStandingThereIsLeftAsItIs) {
  test_support::TempFolder vault{"brelto-gitignore"};
  test_support::write_text_file(vault / "own" / ".gitignore", "mine\n");
  ASSERT_FALSE(ensure_vault_gitignore(vault / "own").value());
  EXPECT_EQ(test_support::read_text_file(vault / "own" / ".gitignore"), "mine\n");

  // A dangling link is not written through.
  fs::create_directories(vault / "linked");
  fs::create_symlink(vault / "nowhere", vault / "linked" / ".gitignore");
  ASSERT_FALSE(ensure_vault_gitignore(vault / "linked").value());
  // The link's target staying absent shows that the link was not followed.
  EXPECT_FALSE(fs::exists(vault / "nowhere"));

  fs::create_directories(vault / "folder" / ".gitignore");
  ASSERT_FALSE(ensure_vault_gitignore(vault / "folder").value());
}

TEST(VaultGitignore, UnwritableFolderFails) {
  test_support::TempFolder vault{"brelto-gitignore"};
  // Unlike the AGENTS.md writer, this message names only .gitignore and not the full path. The
  // check runs before the root skip because nobody can write into a missing folder.
  EXPECT_EQ(ensure_vault_gitignore(vault / "missing").error(), "Failed to write .gitignore: No such file or directory");
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  // Read and search only on the vault folder blocks creating the file.
  fs::permissions(vault.path(), fs::perms::owner_read | fs::perms::owner_exec);
  auto written = ensure_vault_gitignore(vault.path());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Failed to write .gitignore: Permission denied");
}

}  // namespace
}  // namespace brelto::vault_lifecycle
