// What git ignores leaves the note and folder listings unless the setting
// `hide_gitignored_files` is explicitly false.

#include "listing_fixture.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

// Flattens the folder tree depth first, each node before its children, in reply order. The tree
// private{inner}, public yields private, private/inner, public.
std::vector<std::string> folder_paths(const Json& nodes) {
  std::vector<std::string> paths;
  for (const Json& node : nodes) {
    paths.push_back(node["path"].get<std::string>());
    for (auto& child : folder_paths(node["children"])) paths.push_back(std::move(child));
  }
  return paths;
}

// Five notes in three folders, with a .gitignore naming the private/ folder and secret.md. GitRepo
// makes the vault a git repository so the ignore file applies.
class GitignoreVisibilityTest : public ListingTest {
 protected:
  GitignoreVisibilityTest() {
    write("keep.md", "# Keep\n");
    write("secret.md", "# Secret\n");
    write("private/hidden.md", "# Hidden\n");
    write("private/inner/deep.md", "# Deep\n");
    write("public/shown.md", "# Shown\n");
    write(".gitignore", "private/\nsecret.md\n");
  }

  struct Listings {
    std::vector<std::string> notes, tree, snapshot, folders;
  };

  // The note lists are sorted before comparison, while folder order is compared as the reply gives
  // it.
  Listings listings() {
    Listings out;
    out.notes = sorted(relative_paths(reply("list_vault", at(vault_))));
    out.tree = sorted(relative_paths(reply("list_vault_tree", at(vault_))));
    out.snapshot = sorted(relative_paths(reply("read_vault_snapshot", at(vault_))));
    out.folders = folder_paths(reply("list_vault_folders", at(vault_)));
    return out;
  }

  test_support::GitRepo repo_{vault_};
};

const std::vector<std::string> all_notes = {"keep.md", "private/hidden.md", "private/inner/deep.md",
                                            "public/shown.md", "secret.md"};
// When ignored items are hidden, private/ takes its nested notes and its subfolder with it;
// secret.md is dropped by its own rule.
const std::vector<std::string> visible_notes = {"keep.md", "public/shown.md"};
const std::vector<std::string> all_folders = {"private", "private/inner", "public"};
const std::vector<std::string> visible_folders = {"public"};

// The default is to hide. A missing file, an empty object, malformed JSON and a non-boolean value
// all hide; only a boolean false shows ignored items.
TEST_F(GitignoreVisibilityTest, OnlyAnExplicitFalseShowsIgnoredItems) {
  struct Case {
    std::optional<std::string> settings;
    bool hidden;
  } cases[] = {
      {std::nullopt, true},
      {R"({})", true},
      {R"({"hide_gitignored_files":true})", true},
      {R"({"hide_gitignored_files":false})", false},
      {"{not json", true},
      {R"({"hide_gitignored_files":"no"})", true},
  };
  for (const auto& c : cases) {
    // Rows run one after another in the same vault, so each row writes or removes settings.json
    // itself and no earlier row's file lingers.
    if (c.settings) {
      write_settings(*c.settings);
    } else {
      fs::remove(config_.file("settings.json"));
    }
    const Listings got = listings();
    const auto& notes = c.hidden ? visible_notes : all_notes;
    const auto& folders = c.hidden ? visible_folders : all_folders;
    const std::string label = c.settings.value_or("(no settings)");
    EXPECT_EQ(got.notes, notes) << label;
    EXPECT_EQ(got.tree, notes) << label;
    EXPECT_EQ(got.snapshot, notes) << label;
    EXPECT_EQ(got.folders, folders) << label;
  }
}

// With the ignore file gone, an explicit true hides nothing: the setting only applies rules that
// exist.
TEST_F(GitignoreVisibilityTest, WithoutAGitignoreFileNothingIsHidden) {
  fs::remove(vault_ / ".gitignore");
  write_settings(R"({"hide_gitignored_files":true})");
  const Listings got = listings();
  EXPECT_EQ(got.notes, all_notes);
  EXPECT_EQ(got.tree, all_notes);
  EXPECT_EQ(got.snapshot, all_notes);
  EXPECT_EQ(got.folders, all_folders);
}

}  // namespace
}  // namespace brelto::commands::testing
