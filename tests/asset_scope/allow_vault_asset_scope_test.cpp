/*
 * Checks that allowing a vault folder for asset access records it in two places: the app's
 * remembered AllowedAssetScopeRoots state and the live asset scope. Each fixture test registers an
 * empty roots state first, because allow_vault_asset_scope reads and extends it. remembered()
 * reads that state back under its lock. The cases are a folder reached through a directory link,
 * which is kept under both its resolved and linked forms, repeated calls that add nothing, and a
 * missing folder refused with a resolve error. Refusal of the file-system root and the home
 * folder, even when reached through "..", is covered too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "asset_scope/allow_vault_asset_scope.hpp"
#include "support/bare_app.hpp"
#include "support/temp_folder.hpp"

namespace brelto::asset_scope {
namespace {

namespace fs = std::filesystem;

class AllowVaultAssetScopeTest : public ::testing::Test {
 protected:
  // Registers the empty roots state before any call needs it; the ASSERT ends the test at once if
  // manage reports failure.
  void SetUp() override { ASSERT_TRUE(app.states_for_testing().manage(asset_scope::AllowedAssetScopeRoots{})); }

  // Returns a copy of the roots vector, taken while the state's lock is held, so callers compare a
  // snapshot.
  std::vector<fs::path> remembered() { return app.state<asset_scope::AllowedAssetScopeRoots>().lock()->roots; }

  // Declared before app, so the language destroys app first and the temporary folder outlives it.
  test_support::TempFolder folder{"asset-scope"};
  test_support::BareApp app;
};

TEST_F(AllowVaultAssetScopeTest, ALinkedFolderIsAllowedUnderBothFormsOnce) {
  // Canonical, so the expected vault matches the fully resolved form that the call records beside
  // the link.
  const fs::path vault = fs::canonical(folder.path()) / "vault";
  fs::create_directory(vault);
  const fs::path link = folder / "link";
  fs::create_directory_symlink(vault, link);

  // Only the link path is passed; the call resolves it itself.
  ASSERT_TRUE(asset_scope::allow_vault_asset_scope(app, link.string()));
  // Both forms are remembered, the resolved folder first and then the link exactly as given.
  EXPECT_EQ(remembered(), (std::vector<fs::path>{vault, link}));
  EXPECT_EQ(app.asset_scope().allowed().size(), 2u);
  // A file under the real folder is allowed even though the folder was named only through the
  // link.
  EXPECT_TRUE(app.asset_scope().allows(vault / "images" / "a.png"));
  // A sibling in the parent temp folder stays outside the scope.
  EXPECT_FALSE(app.asset_scope().allows(folder / "other.png"));

  // Repeating the link, or giving the resolved path with a trailing slash, matches roots already
  // held, so neither list grows past two.
  ASSERT_TRUE(asset_scope::allow_vault_asset_scope(app, link.string()));
  ASSERT_TRUE(asset_scope::allow_vault_asset_scope(app, vault.string() + "/"));
  EXPECT_EQ(remembered().size(), 2u);
  EXPECT_EQ(app.asset_scope().allowed().size(), 2u);
}

TEST_F(AllowVaultAssetScopeTest, TheCanonicalFormAloneGivesOneCandidate) {
  // Here the given path is already canonical, so its resolved and given forms coincide and only
  // one root is kept.
  const fs::path vault = fs::canonical(folder.path());
  ASSERT_TRUE(asset_scope::allow_vault_asset_scope(app, vault.string()));
  EXPECT_EQ(remembered(), (std::vector<fs::path>{vault}));
}

TEST_F(AllowVaultAssetScopeTest, AMissingFolderIsRefusedAndNothingIsAllowed) {
  const std::string missing = (folder / "missing").string();
  auto result = asset_scope::allow_vault_asset_scope(app, missing);
  ASSERT_FALSE(result);
  // rfind with position 0 returns 0 only when the error starts with this prefix; the text after ":
  // " is the resolver's own reason and is not fixed here.
  EXPECT_EQ(result.error().rfind("Failed to resolve asset scope for " + missing + ": ", 0), 0u) << result.error();
  // A failed resolve leaves both the remembered roots and the scope untouched.
  EXPECT_TRUE(remembered().empty());
  EXPECT_TRUE(app.asset_scope().allowed().empty());
}

// A plain TEST, because the app must be built with KnownFolders whose profile is a temporary home;
// it therefore manages its own roots state.
TEST(AllowVaultAssetScope, NeverTheFileSystemRootNorTheHomeFolder) {
  test_support::TempFolder home{"asset-scope-home"};
  fs::create_directory(home / "vault");
  // "vault/up" links back to home, so that case reaches the home folder only through a link inside
  // it.
  fs::create_directory_symlink(home.path(), home / "vault" / "up");
  platform::KnownFolders folders;
  folders.profile = home.path();
  test_support::BareApp app(folders);
  ASSERT_TRUE(app.states_for_testing().manage(asset_scope::AllowedAssetScopeRoots{}));

  struct Case {
    std::string folder;
    std::string cause;
  } cases[] = {
      {"/", "the file-system root is never served"},
      {"/tmp/../", "the file-system root is never served"},
      {home.path().string(), "the home folder is never served"},
      {(home / "vault" / "up").string(), "the home folder is never served"},
      {(home / "vault" / "..").string(), "the home folder is never served"},
  };
  // The error echoes each folder exactly as given: "/tmp/../" is reported as typed, although it is
  // refused because it resolves to the root.
  for (const auto& c : cases) {
    Status refused = asset_scope::allow_vault_asset_scope(app, c.folder);
    ASSERT_FALSE(refused) << c.folder;
    EXPECT_EQ(refused.error(), "Failed to allow asset access for " + c.folder + ": " + c.cause);
  }
  // Refusals record nothing in either place.
  EXPECT_TRUE(app.asset_scope().allowed().empty());
  EXPECT_TRUE(app.state<asset_scope::AllowedAssetScopeRoots>().lock()->roots.empty());
  // A folder below the home folder is a vault like any other.
  EXPECT_TRUE(asset_scope::allow_vault_asset_scope(app, (home / "vault").string()));
  // The scope itself refuses the root, whoever asks.
  EXPECT_FALSE(app.asset_scope().allow_directory("/"));
  // A path that names the root only after ".." is refused by the scope directly as well.
  EXPECT_FALSE(app.asset_scope().allow_directory("/usr/.."));
}

}  // namespace
}  // namespace brelto::asset_scope
