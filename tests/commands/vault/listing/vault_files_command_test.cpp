// `list_vault_files`: the vault's files that are not notes, by the kinds
// the page asks for.

#include "listing_fixture.hpp"

namespace brelto::commands::testing {
namespace {

// The files mix notes, PDFs, an upper-case image extension, an SVG, text, binary data, dotfiles,
// dot-folders, .brelto and .trash. Only six files ever appear in any listing here.
class VaultFilesCommandTest : public ListingTest {
 protected:
  VaultFilesCommandTest() {
    for (const char* file : {"note.md", "sub/other.md", "report.pdf", "sub/deep.pdf", "Photo.PNG", "diagram.svg",
                             "notes.txt", "data.bin", ".hidden.pdf", ".config/inner.pdf", "sub/.dot/x.png",
                             ".brelto/folder-icons.json", ".trash/old.pdf"}) {
      write(file);
    }
  }

  // The paths are returned in reply order and unsorted, so the tests also check the order the
  // command chose.
  std::vector<std::string> listed(Json visibility) {
    Json args = at(vault_);
    args["visibility"] = std::move(visibility);
    return relative_paths(reply("list_vault_files", args));
  }
};

// Null visibility answers nothing and extra keys are ignored. Notes and anything hidden by a
// leading dot never appear. Paths are ordered without regard to case, so Photo.PNG falls between
// notes.txt and report.pdf.
TEST_F(VaultFilesCommandTest, ListsOnlyTheAdmittedKindsSortedCaselessly) {
  struct Case {
    Json visibility;
    std::vector<std::string> paths;
  } cases[] = {
      {nullptr, {}},
      {Json{{"pdf", false}, {"image", false}, {"other", false}}, {}},
      {Json{{"pdf", true}, {"image", false}, {"other", false}}, {"report.pdf", "sub/deep.pdf"}},
      {Json{{"pdf", false}, {"image", true}, {"other", false}, {"extra", 1}}, {"diagram.svg", "Photo.PNG"}},
      {Json{{"pdf", false}, {"image", false}, {"other", true}}, {"data.bin", "notes.txt"}},
      {Json{{"pdf", true}, {"image", true}, {"other", true}},
       {"data.bin", "diagram.svg", "notes.txt", "Photo.PNG", "report.pdf", "sub/deep.pdf"}},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(c.visibility), c.paths) << c.visibility.dump();
  // The array form reads the flags in the order pdf, image, other.
  EXPECT_EQ(listed(Json::array({true, false, true})), listed(Json{{"pdf", true}, {"image", false}, {"other", true}}));
  // With image off, diagram.svg and Photo.PNG drop out and the other four keep their caseless
  // order.
  EXPECT_EQ(listed(Json::array({true, false, true})),
            (std::vector<std::string>{"data.bin", "notes.txt", "report.pdf", "sub/deep.pdf"}));
}

// With no visibility key at all the answer is an empty array, not an argument error.
TEST_F(VaultFilesCommandTest, NoVisibilityAnswersAnEmptyList) {
  EXPECT_EQ(reply("list_vault_files", at(vault_)), Json::array());
}

// Indices follow the caseless order of the six files: 0 data.bin, 1 diagram.svg, 2 notes.txt, 4
// report.pdf. path is absolute; filename is the bare name.
TEST_F(VaultFilesCommandTest, EntriesCarryTheirFileKind) {
  Json args = at(vault_);
  args["visibility"] = Json::array({true, true, true});
  const Json files = reply("list_vault_files", args);
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[0]["fileKind"], "binary");
  EXPECT_EQ(files[1]["fileKind"], "image");
  EXPECT_EQ(files[2]["fileKind"], "text");
  EXPECT_EQ(files[4]["fileKind"], "pdf");
  EXPECT_EQ(files[4]["path"], (vault_ / "report.pdf").string());
  EXPECT_EQ(files[4]["filename"], "report.pdf");
}

// The folder is checked before the flags: a missing folder is refused with no visibility given,
// and a path naming a regular file is refused as well.
TEST_F(VaultFilesCommandTest, AMissingFolderOrAFileIsRefusedEvenWithoutFlags) {
  const auto missing = vault_ / "nowhere";
  EXPECT_EQ(error("list_vault_files", at(missing)),
            "Vault path does not exist or is not a directory: " + missing.string());
  Json args = at(vault_ / "notes.txt");
  args["visibility"] = Json::array({true, true, true});
  EXPECT_EQ(error("list_vault_files", args),
            "Vault path does not exist or is not a directory: " + (vault_ / "notes.txt").string());
}

// Unlike the note and folder listings, this command ignores .gitignore even when
// hide_gitignored_files is true.
TEST_F(VaultFilesCommandTest, IgnoredFilesAreListedWhateverTheSetting) {
  test_support::GitRepo repo(vault_);
  write(".gitignore", "*.pdf\n");
  write_settings(R"({"hide_gitignored_files":true})");
  EXPECT_EQ(listed(Json{{"pdf", true}, {"image", false}, {"other", false}}),
            (std::vector<std::string>{"report.pdf", "sub/deep.pdf"}));
}

}  // namespace
}  // namespace brelto::commands::testing
