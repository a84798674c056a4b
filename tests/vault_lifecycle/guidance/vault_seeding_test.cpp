// The repair of a vault's seeds and the start-up seeding of one folder:
// their order, what they never touch, and where a repair stops.

#include "vault_lifecycle/guidance/vault_seeding.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"
#include "vault_lifecycle/vault_gitignore.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

TEST(VaultRepair, CustomGuidanceAndOtherConfigEntriesStay) {
  TempFolder vault{"brelto-repair"};
  write_text_file(vault / "AGENTS.md", "# Ours\n");
  write_text_file(vault / "config" / "agents.md", "# Legacy\n");
  write_text_file(vault / "config" / "other.txt", "x");
  auto repaired = repair_vault_seeds(vault.path());
  ASSERT_TRUE(repaired) << repaired.error();
  // written_notes is empty even though .gitignore is created below, so it does not list the
  // .gitignore.
  EXPECT_TRUE(repaired->written_notes.empty());
  EXPECT_EQ(read_text_file(vault / "AGENTS.md"), "# Ours\n");
  EXPECT_EQ(read_text_file(vault / "config" / "agents.md"), "# Legacy\n");
  EXPECT_EQ(read_text_file(vault / ".gitignore"), kVaultGitignoreSeed);

  // An empty legacy file goes, the folder with another entry stays.
  write_text_file(vault / "config" / "agents.md", "");
  // A second repair on the same vault deletes the now-empty legacy file and still leaves the
  // custom root untouched.
  ASSERT_TRUE(repair_vault_seeds(vault.path()));
  EXPECT_FALSE(fs::exists(vault / "config" / "agents.md"));
  EXPECT_TRUE(fs::exists(vault / "config" / "other.txt"));
  EXPECT_EQ(read_text_file(vault / "AGENTS.md"), "# Ours\n");
}

TEST(VaultRepair, NotAFolderChangesNothing) {
  TempFolder vault{"brelto-repair"};
  write_text_file(vault / "file", "x");
  for (const fs::path& path : {vault / "file", vault / "missing"}) {
    auto repaired = repair_vault_seeds(path);
    ASSERT_FALSE(repaired);
    EXPECT_EQ(repaired.error(), "Vault path does not exist or is not a directory: " + path.string());
  }
  // Only the original file remains, so a failed repair created nothing in the parent folder.
  EXPECT_EQ(test_support::names_in(vault.path()), std::vector<std::string>{"file"});
}

TEST(VaultSeeding, StepsLogAndCustomGuidanceStays) {
  TempFolder folder{"brelto-seed"};
  write_text_file(folder / "AGENTS.md", "# Mine\n");
  write_text_file(folder / "config" / "agents.md", "# Legacy\n");
  test_support::ScopedLogCapture logs;
  seed_vault_guidance(folder.path());
  EXPECT_EQ(read_text_file(folder / "AGENTS.md"), "# Mine\n");
  EXPECT_EQ(read_text_file(folder / "config" / "agents.md"), "# Legacy\n");
  EXPECT_TRUE(logs.messages(std::string(kConfigSeedLogTarget)).empty());
  EXPECT_FALSE(fs::exists(folder / ".gitignore"));  // the seeding writes no .gitignore

  TempFolder empty{"brelto-seed"};
  fs::create_directories(empty / "config");
  seed_vault_guidance(empty.path());
  // The config folder is removed and the template is written, in the order the logs below record.
  EXPECT_FALSE(fs::exists(empty / "config"));
  EXPECT_EQ(read_text_file(empty / "AGENTS.md"), agents_md_template());
  EXPECT_EQ(logs.messages(std::string(kConfigSeedLogTarget)),
            (std::vector<std::string>{"Removed empty config/ directory", "Seeded vault AI guidance files at vault root"}));
}

}  // namespace
}  // namespace brelto::vault_lifecycle
