// `list_vault_folders`: the vault's folder tree with the folder icons.

#include "listing_fixture.hpp"
#include "vault/folder_icons/folder_icons_file.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

class VaultFoldersCommandTest : public ListingTest {
 protected:
  VaultFoldersCommandTest() {
    // The four dot-named folders, two at the top, one holding a subfolder and one inside "A", are
    // made so the tree can be shown to leave out dot-named folders at any depth.
    for (const char* folder : {"b", "A", "C/2024", "C/2023", ".git", ".brelto", ".hidden/inner", "A/.dot"}) {
      fs::create_directories(vault_ / folder);
    }
    // Notes are written so the tree can be shown to hold folders only and no files.
    write("A/note.md");
    write("top.md");
  }
};

TEST_F(VaultFoldersCommandTest, TreeShapeOrderAndHiddenFolders) {
  const Json tree = reply("list_vault_folders", at(vault_));
  // The expected order is by name without regard to case, so "A", "b", "C", and "2023" comes
  // before "2024" even though it was created after it.
  const Json expected = Json::parse(R"([
    {"name":"A","path":"A","children":[]},
    {"name":"b","path":"b","children":[]},
    {"name":"C","path":"C","children":[
      {"name":"2023","path":"C/2023","children":[]},
      {"name":"2024","path":"C/2024","children":[]}]}
  ])");
  EXPECT_EQ(tree, expected) << tree.dump();
  EXPECT_EQ(keys_of(tree[0]), (std::vector<std::string>{"name", "path", "children"}));
}

TEST_F(VaultFoldersCommandTest, IconsAreAppliedByRelativePath) {
  // "gone" names no folder, so its icon must not appear anywhere, and the two real icons must
  // still be applied; indexes follow the order above: 0 "A", 1 "b", 2 "C" with children 2023 and
  // 2024.
  ASSERT_TRUE(brelto::vault::write_folder_icons(vault_, {{"C/2024", "calendar"}, {"b", "star"}, {"gone", "x"}}));
  const Json tree = reply("list_vault_folders", at(vault_));
  EXPECT_FALSE(tree[0].contains("icon"));
  EXPECT_EQ(keys_of(tree[1]), (std::vector<std::string>{"name", "path", "children", "icon"}));
  EXPECT_EQ(tree[1]["icon"], "star");
  EXPECT_FALSE(tree[2].contains("icon"));
  EXPECT_FALSE(tree[2]["children"][0].contains("icon"));
  EXPECT_EQ(tree[2]["children"][1]["icon"], "calendar");
}

TEST_F(VaultFoldersCommandTest, TheFolderIsNormalisedBeforeTheVaultCheck) {
  const Json plain = reply("list_vault_folders", at(vault_));
  // The "\\?\" extended-length prefix is stripped before the vault check, so the reply is the same
  // tree as the plain path.
  EXPECT_EQ(reply("list_vault_folders", Json{{"path", "\\\\?\\" + vault_.string()}}), plain);

  // "~" names the home folder, here a registered vault.
  fs::create_directories(config_.home() / "Inbox");
  // The home folder is registered next to the vault with no active vault, so "~" resolves to a
  // registered folder whose only subfolder is Inbox.
  register_vaults({vault_.string(), config_.home().string()}, std::nullopt);
  const Json home = reply("list_vault_folders", Json{{"path", "~"}});
  EXPECT_EQ(home, Json::parse(R"([{"name":"Inbox","path":"Inbox","children":[]}])")) << home.dump();
}

TEST_F(VaultFoldersCommandTest, AFileOrAMissingPathIsNotADirectory) {
  // A file and a missing path get the same error, which carries the path as given.
  EXPECT_EQ(error("list_vault_folders", at(vault_ / "top.md")), "Not a directory: " + (vault_ / "top.md").string());
  EXPECT_EQ(error("list_vault_folders", at(vault_ / "nowhere")), "Not a directory: " + (vault_ / "nowhere").string());
}

}  // namespace
}  // namespace brelto::commands::testing
