// The vault's other files by kind, their order, and reading one text file
// within its limits.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "scan_test_support.hpp"
#include "support/temp_folder.hpp"
#include "vault/scan/vault_files.hpp"
#include "vault/scan/vault_text_file.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;
using testing::link;
using testing::write_file;

// Each test starts with one file of each kind: two plain files, an image, three PDFs whose names
// differ in case, two Markdown notes, a dot folder and a dot file. The expectations show that none
// of the notes or dot entries are ever listed.
class VaultFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(vault_ / "notes.txt", "text");
    write_file(vault_ / "data.bin", "\x01\x02");
    write_file(vault_ / "img" / "pic.png", "\x89PNG");
    write_file(vault_ / "docs" / "beta.pdf", "%PDF");
    write_file(vault_ / "docs" / "Alpha.pdf", "%PDF");
    write_file(vault_ / "docs" / "alpha2.pdf", "%PDF");
    write_file(vault_ / "note.md", "# Note\n");
    write_file(vault_ / "Note.MARKDOWN", "# Note\n");
    write_file(vault_ / ".git" / "config.txt", "x");
    write_file(vault_ / ".hidden.txt", "x");
  }

  // Runs collect_vault_files and makes each absolute entry path relative to the vault, so
  // expectations do not depend on the temp folder. On failure it records the error and returns an
  // empty list.
  std::vector<std::string> listed(const VaultFileVisibility& visibility) const {
    auto files = collect_vault_files(vault_, visibility);
    EXPECT_TRUE(files) << files.error();
    std::vector<std::string> paths;
    if (files) {
      for (const auto& entry : *files) paths.push_back(fs::path(entry.path).lexically_relative(vault_).string());
    }
    return paths;
  }

  test_support::TempFolder folder_{"brelto-vault-files"};
  const fs::path vault_ = folder_.path();
};

// With only other set, data.bin and notes.txt are listed but note.md and Note.MARKDOWN are not, so
// Markdown belongs to none of the three flags. The PDFs come back as Alpha, alpha2, beta, which is
// the lower-cased order.
TEST_F(VaultFiles, EachFlagAdmitsItsKindsAndNoFlagAdmitsNotes) {
  EXPECT_EQ(listed({.pdf = false, .image = false, .other = true}), (std::vector<std::string>{"data.bin", "notes.txt"}));
  EXPECT_EQ(listed({.pdf = false, .image = true, .other = false}), (std::vector<std::string>{"img/pic.png"}));
  EXPECT_EQ(listed({.pdf = true, .image = false, .other = false}),
            (std::vector<std::string>{"docs/Alpha.pdf", "docs/alpha2.pdf", "docs/beta.pdf"}));
  EXPECT_EQ(listed({.pdf = true, .image = true, .other = true}),
            (std::vector<std::string>{"data.bin", "docs/Alpha.pdf", "docs/alpha2.pdf", "docs/beta.pdf", "img/pic.png",
                                      "notes.txt"}));
}

// pic.png was written as four bytes at the default time, and file_size and modified_at carry those
// values over. The title keeps the extension.
TEST_F(VaultFiles, EntriesAreTheFileEntriesOfTheirKind) {
  auto files = collect_vault_files(vault_, {.pdf = false, .image = true, .other = false});
  ASSERT_TRUE(files) << files.error();
  ASSERT_EQ(files->size(), 1u);
  const VaultEntry& pic = (*files)[0];
  EXPECT_EQ(pic.file_kind, "image");
  EXPECT_EQ(pic.title, "pic.png");
  EXPECT_EQ(pic.file_size, 4u);
  EXPECT_EQ(pic.modified_at, 1700000000u);
}

// An all-false visibility gives an empty list but still checks the root. A missing path and a
// regular file give the same error text.
TEST_F(VaultFiles, WithNoFlagNothingIsWalkedButTheVaultMustStillExist) {
  auto none = collect_vault_files(vault_, {});
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
  const fs::path missing = vault_ / "missing";
  EXPECT_EQ(collect_vault_files(missing, {}).error(),
            "Vault path does not exist or is not a directory: " + missing.string());
  EXPECT_EQ(collect_vault_files(vault_ / "notes.txt", {.pdf = true, .image = true, .other = true}).error(),
            "Vault path does not exist or is not a directory: " + (vault_ / "notes.txt").string());
}

// leak.pdf and elsewhere lead out of the vault and are dropped. alias.pdf stays inside and is
// listed under its own name beside its target. The name that is not UTF-8 is dropped with one
// warning, in which the bad byte is written as a backslash escape.
TEST(VaultFilesBounds, LinksLeadingOutOfTheVaultAndNamesThatAreNotUtf8AreLeftOut) {
  test_support::TempFolder root{"brelto-vault-files"};
  const fs::path v = root / "vault";
  write_file(v / "docs" / "kept.pdf", "%PDF");
  write_file(root / "outside" / "secret.pdf", "%PDF");
  write_file(root / "outside" / "shot.png", "\x89PNG");
  link(v / "leak.pdf", "../outside/secret.pdf");
  link(v / "elsewhere", "../outside");
  link(v / "alias.pdf", "docs/kept.pdf");
  write_file(v / "caf\xFF.png", "\x89PNG");
  testing::ScopedLogCapture logs;
  auto files = collect_vault_files(v, {.pdf = true, .image = true, .other = true});
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> paths;
  for (const auto& entry : *files) paths.push_back(fs::path(entry.path).lexically_relative(v).string());
  EXPECT_EQ(paths, (std::vector<std::string>{"alias.pdf", "docs/kept.pdf"}));
  EXPECT_EQ(logs.messages("brelto_lib::vault"),
            std::vector<std::string>{"Skipping entry whose name is not valid UTF-8: " + v.string() + "/caf\\xFF.png"});
}

// Worked order: "b" is a prefix of every "b/..." path and comes first. "B/alpha.pdf",
// "b/Alpha.pdf" and "b/alpha.pdf" share one lower-cased key, so the raw path breaks the tie and
// upper-case bytes sort first. The two names with non-ASCII bytes land after "b/zeta.pdf".
TEST(SortVaultFiles, ByLowerCasedPathThenByThePathItself) {
  std::vector<VaultEntry> entries;
  for (const char* path : {"b/beta.pdf", "b/Alpha.pdf", "b/alpha2.pdf", "b/alpha.pdf", "B/alpha.pdf",
                           "b/\xC3\x89t\xC3\xA9.pdf", "b/\xC3\xA9t\xC3\xA9.pdf", "b/zeta.pdf", "b"}) {
    VaultEntry entry;
    entry.path = path;
    entries.push_back(entry);
  }
  sort_vault_files(entries);
  std::vector<std::string> order;
  for (const auto& entry : entries) order.push_back(entry.path);
  EXPECT_EQ(order,
            (std::vector<std::string>{"b", "B/alpha.pdf", "b/Alpha.pdf", "b/alpha.pdf", "b/alpha2.pdf", "b/beta.pdf",
                                      "b/zeta.pdf", "b/\xC3\x89t\xC3\xA9.pdf", "b/\xC3\xA9t\xC3\xA9.pdf"}));
}

// A one-element JSON array is refused with a length error that names the struct's three fields.
// The flags are read from an object by key.
TEST(VisibilityRecord, ReadsThreeFlags) {
  auto visibility = json::read<VaultFileVisibility>(R"({"pdf":true,"image":false,"other":true})");
  ASSERT_TRUE(visibility) << visibility.error();
  EXPECT_EQ(*visibility, (VaultFileVisibility{.pdf = true, .image = false, .other = true}));
  EXPECT_EQ(json::read<VaultFileVisibility>("[true]").error(),
            "invalid length 1, expected struct VaultFileVisibility with 3 elements at line 1 column 6");
}

class VaultTextFile : public ::testing::Test {
 protected:
  test_support::TempFolder folder_{"brelto-vault-text"};
  const fs::path vault_ = folder_.path();
};

// Each case pairs a file with the text read or the error returned. One byte past
// vault_text_file_limit gives tooLarge. The BOM and CRLF come back as stored. Bytes that are not
// UTF-8 give notUtf8. A non-text extension gives notText even when the file does not exist, while
// a missing .txt gives the read error.
TEST_F(VaultTextFile, ReadsUpToTheLimitExactlyAsStored) {
  const std::string at_limit(vault_text_file_limit, 'a');
  write_file(vault_ / "at-limit.txt", at_limit);
  write_file(vault_ / "over.txt", at_limit + "a");
  write_file(vault_ / "bom.json", "\xEF\xBB\xBF{}\r\n");
  write_file(vault_ / "latin1.csv", "caf\xE9");
  write_file(vault_ / "pic.png", "\x89PNG");
  fs::create_directories(vault_ / "folder.txt");
  // mkfifo returns 0 on success. The FIFO and the link to /dev/zero carry .txt names, so only the
  // file's type can keep them from being read.
  ASSERT_EQ(::mkfifo((vault_ / "pipe.txt").c_str(), 0644), 0);
  link(vault_ / "zero.txt", "/dev/zero");

  struct Case {
    const char* name;
    std::string result;
  };
  const Case cases[] = {
      {"at-limit.txt", at_limit},
      {"over.txt", "brelto:vault-file:tooLarge"},
      {"bom.json", "\xEF\xBB\xBF{}\r\n"},
      {"latin1.csv", "brelto:vault-file:notUtf8"},
      {"pic.png", "brelto:vault-file:notText"},
      {"missing.png", "brelto:vault-file:notText"},
      {"folder.txt", "brelto:vault-file:notUtf8"},
      // Special files are never read: a FIFO would block, a device not end.
      {"pipe.txt", "brelto:vault-file:notUtf8"},
      {"zero.txt", "brelto:vault-file:notUtf8"},
      {"missing.txt", "Failed to read " + (vault_ / "missing.txt").string() + ": No such file or directory"},
  };
  // The expected string holds either the text or the error, so one comparison covers both
  // outcomes. SCOPED_TRACE names the file when a case fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = read_vault_text_file(vault_ / c.name);
    EXPECT_EQ(text ? *text : text.error(), c.result);
  }
}

}  // namespace
}  // namespace brelto::vault
