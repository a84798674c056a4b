// What counts as an attachment file and as a note, the relative texts, and
// the vault's lists of both from the walk.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "attachments/attachment_files.hpp"
#include "support/temp_folder.hpp"

namespace brelto::attachments {
namespace {

namespace fs = std::filesystem;
using test_support::write_text_file;
using Texts = std::vector<std::string>;

// Matches a component named exactly "attachments" anywhere below the root, after "." and doubled
// slashes are ignored; the attachments folder itself counts. "/vault" is not below "/v", so
// containment is tested by component, not by string prefix.
TEST(AttachmentFiles, TheAttachmentsFolderTest) {
  const struct Case {
    fs::path root;
    fs::path path;
    bool expected;
  } cases[] = {
      {"/v", "/v/attachments/a.png", true},
      {"/v", "/v/attachments/2024/05/a.png", true},
      {"/v", "/v/projects/x/attachments/a.png", true},
      {"/v/", "/v//attachments/./a.png", true},
      {"/v", "/v/attachments", true},
      {"/v", "/v/Attachments/a.png", false},
      {"/v", "/v/attachments.png", false},
      {"/v", "/v/my-attachments/a.png", false},
      // Only components below the root count, and only a path below it.
      {"/attachments/v", "/attachments/v/a.png", false},
      {"/v", "/w/attachments/a.png", false},
      {"/v", "/vault/attachments/a.png", false},
      {"/v", "attachments/a.png", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_in_attachments_folder(c.root, c.path), c.expected) << c.root << " " << c.path;
  }
}

// Results are slash-joined paths relative to the root. "\\" becomes "/", and a byte that is not
// UTF-8 becomes U+FFFD. The root itself and paths outside it give std::nullopt.
TEST(AttachmentFiles, RelativeTexts) {
  const struct Case {
    fs::path root;
    fs::path path;
    std::optional<std::string> expected;
  } cases[] = {
      {"/v", "/v/attachments/A.png", "attachments/A.png"},
      {"/v/", "/v/./notes//x.md", "notes/x.md"},
      {"/v", "/v/a\\b.png", "a/b.png"},
      {"/v", "/v/caf\xE9.png", "caf\uFFFD.png"},
      {"/v", "/v", std::nullopt},
      {"/v", "/v/", std::nullopt},
      {"/v", "/w/a.png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(relative_slash_path(c.root, c.path), c.expected) << c.path;
}

TEST(AttachmentFiles, NoteExtensions) {
  // The ".md" test ignores case and needs something before the final dot: "..md" qualifies, but a
  // name that is only ".md" does not.
  for (const char* name : {"a.md", "readme.MD", "x.Md", "a..md", "a.b.mD", "..md"}) {
    EXPECT_TRUE(has_note_extension(name)) << name;
  }
  for (const char* name : {".md", "md", "a.mdx", "a.m", "a.markdown", "a.md.png", "amd", ""}) {
    EXPECT_FALSE(has_note_extension(name)) << name;
  }
}

class AttachmentListing : public ::testing::Test {
 protected:
  test_support::TempFolder tmp_{"brelto-attachment-files"};
  fs::path vault_ = tmp_ / "vault";
};

TEST_F(AttachmentListing, RegularFilesOnlyHiddenFoldersIncludedNoLinks) {
  // attachments/old.md is listed as an attachment, not a note, and attachment folders inside dot
  // folders such as .git count. "Attachments" and "attachments.png" do not.
  for (const char* file : {"attachments/a.png", "attachments/2024/05/b.pdf", "attachments/old.md",
                           "projects/x/attachments/c.png", ".hidden/attachments/d.png", ".git/attachments/e",
                           "Attachments/no.png", "attachments.png", "notes/x.md", "notes/readme.MD", ".trash/t.md",
                           "root.md", ".md", "notes/.md", "image.png"}) {
    write_text_file(vault_ / file, "x");
  }
  write_text_file(tmp_ / "outside/attachments/f.png", "f");
  write_text_file(tmp_ / "outside/o.md", "o");
  // Links are neither listed nor followed, into the vault or out of it.
  fs::create_symlink(vault_ / "attachments/a.png", vault_ / "attachments/link.png");
  fs::create_symlink(vault_ / "notes/x.md", vault_ / "notes/link.md");
  fs::create_directory_symlink(tmp_ / "outside", vault_ / "attachments/out");
  fs::create_directory_symlink(vault_ / "notes", vault_ / "attachments/notes");
  // A FIFO in an attachments folder is not a regular file, so it is not listed.
  ASSERT_EQ(::mkfifo((vault_ / "attachments/pipe").c_str(), 0644), 0);

  Texts relatives;
  for (const auto& file : list_attachment_files(vault_)) {
    relatives.push_back(file.relative);
    // full is always the vault path joined with the relative text, so the two can be used
    // interchangeably.
    EXPECT_EQ(file.full, vault_ / file.relative);
  }
  std::sort(relatives.begin(), relatives.end());
  EXPECT_EQ(relatives, (Texts{".git/attachments/e", ".hidden/attachments/d.png", "attachments/2024/05/b.pdf",
                              "attachments/a.png", "attachments/old.md", "projects/x/attachments/c.png"}));

  std::vector<fs::path> notes = list_note_files(vault_);
  std::sort(notes.begin(), notes.end());
  // Notes include .trash and an upper-case ".MD"; bare ".md" names, links and Markdown inside
  // attachments folders are left out.
  EXPECT_EQ(notes, (std::vector<fs::path>{vault_ / ".trash/t.md", vault_ / "notes/readme.MD", vault_ / "notes/x.md",
                                          vault_ / "root.md"}));
}

TEST_F(AttachmentListing, AVaultRootThatIsALinkIsWalked) {
  write_text_file(tmp_ / "real/attachments/a.png", "a");
  write_text_file(tmp_ / "real/n.md", "n");
  // The vault root itself is a directory link; it is walked, and results use the link path rather
  // than the real folder.
  fs::create_directory_symlink(tmp_ / "real", vault_);
  const auto attachments = list_attachment_files(vault_);
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0].relative, "attachments/a.png");
  EXPECT_EQ(attachments[0].full, vault_ / "attachments/a.png");
  EXPECT_EQ(list_note_files(vault_), std::vector<fs::path>{vault_ / "n.md"});
  // A missing vault gives an empty list rather than an error.
  EXPECT_TRUE(list_attachment_files(tmp_ / "missing").empty());
}

}  // namespace
}  // namespace brelto::attachments
