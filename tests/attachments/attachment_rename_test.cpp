// Renaming an attachment: the name chosen from what the user typed, the
// refusals, and the references rewritten in the notes of the vault.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "attachments/attachment_rename.hpp"
#include "base/atomic_file_testing.hpp"
#include "support/path_arguments.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"

namespace brelto::attachments {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::write_text_file;

// Fixture for the rename tests: each test gets a fresh temp folder whose "vault" subfolder holds
// one attachment, attachments/image.png, with the text "PNG". Files in tmp_ but beside the vault,
// such as outside.png, lie outside the vault.
class AttachmentRenameTest : public ::testing::Test {
 protected:
  // Taking the marks after writing the source starts each test with none pending, so a later
  // take_vault_marks sees only what the rename recorded.
  void SetUp() override {
    write_text_file(source_, "PNG");
    test_support::take_vault_marks(vault_);
  }

  // Fixes the vault argument, so each case passes only the source file and the text the user
  // typed.
  Result<AttachmentRenameResult> rename(const fs::path& source, std::string_view requested) {
    return rename_attachment_file(vault_, source, requested);
  }

  test_support::TempFolder tmp_{"brelto-attachment-rename"};
  fs::path vault_ = tmp_ / "vault";
  fs::path source_ = vault_ / "attachments" / "image.png";
};

// Checks one successful rename: the vault-relative path with forward slashes, the bare new name,
// and the counts of notes rewritten and notes that failed. The label names the case in each
// message. ASSERT_TRUE returns only from this helper, so the caller's later checks still run.
void expect_rename_result(const Result<AttachmentRenameResult>& got, const std::string& path, const std::string& name,
                   std::uint64_t updated, std::uint64_t failed, const std::string& label = "") {
  ASSERT_TRUE(got) << label << ": " << got.error();
  EXPECT_EQ(got->new_path, path) << label;
  EXPECT_EQ(got->new_name, name) << label;
  EXPECT_EQ(got->updated_files, updated) << label;
  EXPECT_EQ(got->failed_updates, failed) << label;
}

TEST_F(AttachmentRenameTest, TheNewNameKeepsTheSourcesExtension) {
  struct Case {
    std::string source;
    std::string requested;
    std::string result;
  };
  // The extension always comes from the source, in the source's case. Any extension typed is
  // dropped ("holiday.jpg" gives "holiday.png"; "beach.jpg" on IMG.JPG gives "beach.JPG").
  // "my.trip" keeps only "my", outer white space is trimmed, and only the last extension of
  // "scan.tar.gz" counts, giving "backup.gz".
  const std::vector<Case> cases = {
      {"image.png", "holiday", "holiday.png"},
      {"image.png", "holiday.PNG", "holiday.png"},
      {"image.png", "holiday.jpg", "holiday.png"},
      {"image.png", "my.trip", "my.png"},
      {"image.png", "  Holiday \t", "Holiday.png"},
      // The check trims; the stem keeps its space.
      {"image.png", "holiday .png", "holiday .png"},
      {"image.png", "写真", "写真.png"},
      {"IMG.JPG", "beach", "beach.JPG"},
      {"IMG.JPG", "beach.jpg", "beach.JPG"},
      {"scan.tar.gz", "backup", "backup.gz"},
      {"clip.mp4", "clip-final.MP4", "clip-final.mp4"},
  };
  // Each case works in its own "case" folder, which is removed afterwards, so a name left by one
  // case cannot make the next one take a number.
  for (const auto& [source_name, requested, result] : cases) {
    const fs::path source = vault_ / "attachments" / "case" / source_name;
    write_text_file(source, "bytes");
    expect_rename_result(rename(source, requested), "attachments/case/" + result, result, 0, 0, requested);
    EXPECT_EQ(read_text_file(vault_ / "attachments" / "case" / result), "bytes") << requested;
    EXPECT_FALSE(fs::exists(source)) << requested;
    fs::remove_all(vault_ / "attachments" / "case");
  }
}

TEST_F(AttachmentRenameTest, RefusalsLeaveTheDiskAlone) {
  write_text_file(vault_ / "Plan.md", "# Plan\n");
  write_text_file(vault_ / "PLAN.MD", "# Plan\n");
  write_text_file(vault_ / ".md", "");
  write_text_file(vault_ / "README", "readme");
  write_text_file(vault_ / "trailing.", "dot");
  // A folder named like an image is refused as missing, the same as a file that is not there.
  fs::create_directories(vault_ / "folder.png");
  struct Case {
    fs::path source;
    std::string requested;
    std::string_view key;
  };
  // Notes are refused in any letter case of ".md". Sources with no usable extension (".md",
  // "README", "trailing.") are refused, as are typed names that are empty after trimming, only an
  // extension, a reserved device name even with a suffix ("LPT1.backup"), or that hold separators,
  // "?", ":" or trailing dots.
  const std::vector<Case> cases = {
      {vault_ / "missing.png", "x", kRenameMissingKey},
      {vault_ / "folder.png", "x", kRenameMissingKey},
      {vault_ / "Plan.md", "x", kRenameNoteKey},
      {vault_ / "PLAN.MD", "x", kRenameNoteKey},
      {vault_ / ".md", "x", kRenameInvalidNameKey},
      {vault_ / "README", "x", kRenameInvalidNameKey},
      {vault_ / "trailing.", "x", kRenameInvalidNameKey},
      {source_, "", kRenameInvalidNameKey},
      {source_, "   ", kRenameInvalidNameKey},
      {source_, ".png", kRenameInvalidNameKey},
      {source_, "con", kRenameInvalidNameKey},
      {source_, "LPT1.backup", kRenameInvalidNameKey},
      {source_, "a/b", kRenameInvalidNameKey},
      {source_, "a\\b", kRenameInvalidNameKey},
      {source_, "what?", kRenameInvalidNameKey},
      {source_, "a:b", kRenameInvalidNameKey},
      {source_, "dots..", kRenameInvalidNameKey},
      // A source outside the vault has no vault-relative path.
      {tmp_ / "outside.png", "x", kRenameFailedKey},
  };
  // The outside file exists, so its refusal comes from lying outside the vault and not from being
  // missing; writing it before the snapshot keeps it in the comparison.
  write_text_file(tmp_ / "outside.png", "outside");
  // A snapshot of the whole temp folder, taken before any case, proves afterwards that no refusal
  // made, moved or changed anything.
  const auto before = test_support::tree_of(tmp_.path());
  for (const auto& [source, requested, key] : cases) {
    // Each refusal is an error whose text is exactly the key constant.
    EXPECT_EQ(rename(source, requested), Result<AttachmentRenameResult>(fail(std::string(key))))
        << source << " " << requested;
  }
  EXPECT_EQ(test_support::tree_of(tmp_.path()), before);
}

// Numbering starts at 2 after the plain name: holiday.png and holiday-2.png exist, and the
// dangling link holds holiday-3.png, so the first free name is holiday-4.png.
TEST_F(AttachmentRenameTest, ATakenNameGetsTheFirstFreeNumber) {
  write_text_file(vault_ / "attachments" / "holiday.png", "taken");
  write_text_file(vault_ / "attachments" / "holiday-2.png", "taken");
  // A link, even one that leads nowhere, takes its name too.
  fs::create_symlink(vault_ / "nowhere", vault_ / "attachments" / "holiday-3.png");
  expect_rename_result(rename(source_, "holiday"), "attachments/holiday-4.png", "holiday-4.png", 0, 0);
  EXPECT_EQ(read_text_file(vault_ / "attachments" / "holiday-4.png"), "PNG");
  EXPECT_EQ(read_text_file(vault_ / "attachments" / "holiday.png"), "taken");
}

// The plain name plus holiday-2 to holiday-1000 makes 1000 taken names, which ends the search with
// the exhausted key and leaves the source where it was.
TEST_F(AttachmentRenameTest, AThousandTakenNamesExhaustTheChoice) {
  const fs::path folder = vault_ / "attachments";
  write_text_file(folder / "holiday.png", "taken");
  for (int n = 2; n <= 1000; ++n) write_text_file(folder / ("holiday-" + std::to_string(n) + ".png"), "taken");
  EXPECT_EQ(rename(source_, "holiday"), Result<AttachmentRenameResult>(fail(std::string(kRenameNameExhaustedKey))));
  EXPECT_EQ(read_text_file(source_), "PNG");
  // One free number is found, the last one included.
  fs::remove(folder / "holiday-1000.png");
  expect_rename_result(rename(source_, "holiday"), "attachments/holiday-1000.png", "holiday-1000.png", 0, 0);
}

// "image" and " image.PNG " both resolve to image.png, the source itself, so nothing moves, no
// note is rewritten and the counts stay 0.
TEST_F(AttachmentRenameTest, TheCurrentNameChangesNothing) {
  write_text_file(vault_ / "note.md", "![](attachments/image.png)\n");
  const auto before = test_support::tree_of(vault_);
  expect_rename_result(rename(source_, "image"), "attachments/image.png", "image.png", 0, 0);
  expect_rename_result(rename(source_, " image.PNG "), "attachments/image.png", "image.png", 0, 0);
  // A numbered file asked for its plain name stops at itself when the plain
  // name is taken.
  write_text_file(vault_ / "attachments" / "photo.png", "p");
  write_text_file(vault_ / "attachments" / "photo-2.png", "p2");
  const auto with_photos = test_support::tree_of(vault_);
  // photo.png is taken, so the search moves on to photo-2.png; that is the source itself, so it
  // stops there instead of going on to photo-3.png.
  expect_rename_result(rename(vault_ / "attachments" / "photo-2.png", "photo"), "attachments/photo-2.png", "photo-2.png", 0,
                0);
  EXPECT_EQ(test_support::tree_of(vault_), with_photos);
  // No file changed, so no marks were recorded.
  EXPECT_EQ(test_support::take_vault_marks(vault_), test_support::VaultMarks{});
}

class AttachmentLinkRewriteTest : public AttachmentRenameTest {};

// Rewritten: plain targets, one with an escaped-quote title, one in angle brackets, one with
// trailing spaces, and wikilinks with or without an alias. Only the exact target string matches; a
// fragment, query, relative or encoded form, another letter case or a longer name is left as it
// was.
TEST_F(AttachmentLinkRewriteTest, MarkdownLinksAndWikilinksToThePathAreRewritten) {
  const std::string before =
      "![](attachments/image.png)\n"
      "![shot](attachments/image.png \"A \\\"quoted\\\" title\")\n"
      "[file](<attachments/image.png>)\n"
      "[spaced](attachments/image.png  )\n"
      "![[attachments/image.png|300]]\n"
      "[[attachments/image.png]]\n"
      // Not the same target: a fragment, a query, a relative or encoded
      // form, another letter case, a longer name.
      "![](attachments/image.png#frag) ![](attachments/image.png?x=1)\n"
      "![](../attachments/image.png) ![](attachments/image%2Epng) ![](Attachments/image.png)\n"
      "![](attachments/image.png.bak) [[attachments/image.pngx]]\n";
  const std::string after =
      "![](attachments/holiday.png)\n"
      "![shot](attachments/holiday.png \"A \\\"quoted\\\" title\")\n"
      "[file](<attachments/holiday.png>)\n"
      "[spaced](attachments/holiday.png  )\n"
      "![[attachments/holiday.png|300]]\n"
      "[[attachments/holiday.png]]\n"
      "![](attachments/image.png#frag) ![](attachments/image.png?x=1)\n"
      "![](../attachments/image.png) ![](attachments/image%2Epng) ![](Attachments/image.png)\n"
      "![](attachments/image.png.bak) [[attachments/image.pngx]]\n";
  write_text_file(vault_ / "notes" / "trip.md", before);
  write_text_file(vault_ / "untouched.md", "no links here\n");
  write_text_file(vault_ / "other.txt", "![](attachments/image.png)\n");
  // Only trip.md counts as updated: untouched.md has no link, and other.txt is not a note, so its
  // identical link stays.
  expect_rename_result(rename(source_, "holiday"), "attachments/holiday.png", "holiday.png", 1, 0);
  EXPECT_EQ(read_text_file(vault_ / "notes" / "trip.md"), after);
  EXPECT_EQ(read_text_file(vault_ / "untouched.md"), "no links here\n");
  EXPECT_EQ(read_text_file(vault_ / "other.txt"), "![](attachments/image.png)\n");
  // The rewritten note is told to the caches.
  EXPECT_EQ(test_support::take_vault_marks(vault_),
            test_support::expected_marks({vault_ / "notes" / "trip.md"}, {"notes/trip.md"}));
}

// A bare "image.png" is rewritten while the renamed file is the only one of that name. In the
// second part, "photo.png" also exists under elsewhere, so the bare link could mean either file
// and is kept, while the full path link changes. The bare "image.png" in b.md is kept too, because
// that name now belongs to elsewhere/image.png.
TEST_F(AttachmentLinkRewriteTest, TheBareNameIsRewrittenOnlyWhenNoOtherFileBearsIt) {
  const std::string note = "![](image.png) ![[image.png|small]] ![](attachments/image.png)\n";
  write_text_file(vault_ / "a.md", note);
  expect_rename_result(rename(source_, "holiday"), "attachments/holiday.png", "holiday.png", 1, 0);
  EXPECT_EQ(read_text_file(vault_ / "a.md"), "![](holiday.png) ![[holiday.png|small]] ![](attachments/holiday.png)\n");

  // Another image.png somewhere: the bare name may mean that one.
  write_text_file(vault_ / "elsewhere" / "image.png", "other");
  write_text_file(vault_ / "attachments" / "photo.png", "PNG");
  write_text_file(vault_ / "b.md", "![](image.png) ![](photo.png) ![](attachments/photo.png)\n");
  write_text_file(vault_ / "elsewhere" / "photo.png", "same name");
  expect_rename_result(rename(vault_ / "attachments" / "photo.png", "beach"), "attachments/beach.png", "beach.png", 1, 0);
  EXPECT_EQ(read_text_file(vault_ / "b.md"), "![](image.png) ![](photo.png) ![](attachments/beach.png)\n");
}

TEST_F(AttachmentLinkRewriteTest, ANameWithWhiteSpaceGoesInAngleBrackets) {
  write_text_file(vault_ / "a.md", "![](attachments/image.png \"t\") [[attachments/image.png]]\n");
  // With a space in the new name, the Markdown target goes in angle brackets and keeps its title
  // after them; the wikilink takes the space as it is.
  expect_rename_result(rename(source_, "my holiday"), "attachments/my holiday.png", "my holiday.png", 1, 0);
  EXPECT_EQ(read_text_file(vault_ / "a.md"), "![](<attachments/my holiday.png> \"t\") [[attachments/my holiday.png]]\n");

  // Inside angle brackets ">" becomes "%3E"; the unbracketed target has no white space, so it
  // stays unbracketed with a plain ">".
  EXPECT_EQ(rewrite_markdown_link_targets("[x](<a b.png>) [y](a b.png)", "a b.png", "c>d.png"),
            "[x](<c%3Ed.png>) [y](c>d.png)");
  // U+3000 counts as white space, so both targets end up bracketed.
  EXPECT_EQ(rewrite_markdown_link_targets("[x](old.png) [y](<old.png>)", "old.png", "a\u3000b.png"),
            "[x](<a\u3000b.png>) [y](<a\u3000b.png>)");
  // Characters special to a pattern are taken literally.
  EXPECT_EQ(rewrite_wikilink_targets("[[a+(b).png|x]] [[aa(b).png]]", "a+(b).png", "c.png"), "[[c.png|x]] [[aa(b).png]]");
  // An unclosed title leaves the link unmatched and the text unchanged.
  EXPECT_EQ(rewrite_markdown_link_targets("[x](a.png \"open title)", "a.png", "b.png"), "[x](a.png \"open title)");
}

// Only folders named exactly "attachments" are skipped, at any depth. A hidden ".trash" folder, an
// upper-case ".MD" name and "Attachments" with a capital letter are all rewritten, giving 3.
TEST_F(AttachmentLinkRewriteTest, NotesEverywhereButInAttachmentsFoldersAreRewritten) {
  const std::string link = "![](attachments/image.png)\n";
  write_text_file(vault_ / "attachments" / "inside.md", link);
  write_text_file(vault_ / "deep" / "attachments" / "x" / "inside.md", link);
  write_text_file(vault_ / ".trash" / "hidden.md", link);
  write_text_file(vault_ / "UPPER.MD", link);
  write_text_file(vault_ / "Attachments" / "case.md", link);
  expect_rename_result(rename(source_, "holiday"), "attachments/holiday.png", "holiday.png", 3, 0);
  EXPECT_EQ(read_text_file(vault_ / "attachments" / "inside.md"), link);
  EXPECT_EQ(read_text_file(vault_ / "deep" / "attachments" / "x" / "inside.md"), link);
  const std::string rewritten = "![](attachments/holiday.png)\n";
  EXPECT_EQ(read_text_file(vault_ / ".trash" / "hidden.md"), rewritten);
  EXPECT_EQ(read_text_file(vault_ / "UPPER.MD"), rewritten);
  EXPECT_EQ(read_text_file(vault_ / "Attachments" / "case.md"), rewritten);
}

// broken.md is not valid text and stuck.md cannot be written: both count as failed and keep their
// text, while good.md is rewritten, giving 1 updated and 2 failed.
TEST_F(AttachmentLinkRewriteTest, NotesThatCannotBeReadOrWrittenAreCountedAndKeepTheirText) {
  const std::string link = "![](attachments/image.png)\n";
  write_text_file(vault_ / "good.md", link);
  write_text_file(vault_ / "broken.md", "\xff\xfe not text ![](attachments/image.png)\n");
  write_text_file(vault_ / "stuck.md", link);
  // The replacement of stuck.md fails just before its rename.
  const brelto::detail::ScopedBeforeRenameHook hook([&](const fs::path& temp) -> std::error_code {
    if (temp.parent_path() == vault_ && temp.filename().string().find("stuck.md") != std::string::npos) {
      return std::make_error_code(std::errc::io_error);
    }
    return {};
  });
  expect_rename_result(rename(source_, "holiday"), "attachments/holiday.png", "holiday.png", 1, 2);
  EXPECT_EQ(read_text_file(vault_ / "good.md"), "![](attachments/holiday.png)\n");
  EXPECT_EQ(read_text_file(vault_ / "broken.md"), "\xff\xfe not text ![](attachments/image.png)\n");
  EXPECT_EQ(read_text_file(vault_ / "stuck.md"), link);
  // No temp file of the failed write stays.
  EXPECT_EQ(test_support::names_in(vault_), (std::vector<std::string>{"attachments", "broken.md", "good.md", "stuck.md"}));
  // Only the note that was actually rewritten is marked.
  EXPECT_EQ(test_support::take_vault_marks(vault_), test_support::expected_marks({vault_ / "good.md"}, {"good.md"}));
}

}  // namespace
}  // namespace brelto::attachments
