// Images stored as attachments: base64 from the page (strict, refused
// before anything is made) and copies of files (the extension decides, the
// copy is exact, streamed and never replaces a file).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "attachments/attachment_store_testing.hpp"
#include "attachments/image_store.hpp"
#include "base/base64.hpp"
#include "support/scoped_time_zone.hpp"
#include "support/temp_folder.hpp"

namespace brelto::attachments {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test_support::read_text_file;
using test_support::write_text_file;

// 2025-06-02T10:00:00Z
const system_clock::time_point kJune = sys_days{year{2025} / 6 / 2} + hours{10};
// Milliseconds since the epoch of kJune; while the clock is fixed, every first stored name begins
// with this number.
const std::string kJuneMillis = std::to_string(duration_cast<milliseconds>(kJune.time_since_epoch()).count());
// Under UTC the local year and month of kJune give this dated folder.
const std::string kJuneFolder = "attachments/2025/06/";

// Vault and source folder sit side by side in one temp folder; the zone and the clock are fixed
// for every test, so stored names can be predicted exactly.
class ImageStoreTest : public ::testing::Test {
 protected:
  test_support::TempFolder tmp_{"brelto-images"};
  fs::path vault_ = tmp_ / "vault";
  fs::path elsewhere_ = tmp_ / "elsewhere";
  test_support::ScopedTimeZone utc_{"UTC0"};
  testing::ScopedAttachmentClock clock_{[] { return kJune; }};

  void SetUp() override {
    fs::create_directories(vault_);
    fs::create_directories(elsewhere_);
  }
};

TEST_F(ImageStoreTest, Base64IsDecodedAndStoredUnderTheNameAsGiven) {
  // The length argument keeps the embedded zero byte and what follows it, which a C-string
  // constructor would cut off.
  const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
  auto stored = save_image_from_base64(vault_, "Pasted image.png", base64_encode(png));
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, kJuneFolder + kJuneMillis + "_Pasted_image.png");
  EXPECT_EQ(read_text_file(vault_ / *stored), png);

  // Any bytes, any name: a slash in it stays in the dated folder.
  auto text = save_image_from_base64(vault_, "../notes/evil.md", base64_encode("not an image"));
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, kJuneFolder + std::to_string(std::stoull(kJuneMillis)) + "_.._notes_evil.md");
  EXPECT_EQ(read_text_file(vault_ / *text), "not an image");
  EXPECT_FALSE(fs::exists(tmp_ / "notes"));

  // Empty data is an empty file.
  auto empty = save_image_from_base64(vault_, "empty.png", "");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(read_text_file(vault_ / *empty), "");
}

// Each case fails with the decoder's own message behind the prefix, and afterwards no attachments
// folder exists, so decoding is checked before any folder is made.
TEST_F(ImageStoreTest, Base64ThatIsNotStrictIsRefusedBeforeAnythingIsMade) {
  const std::string data = base64_encode("\x89PNG image bytes");
  struct Case {
    std::string data;
    std::string error;
  };
  // Refused: a missing last character, an inserted newline, a data-URL prefix, unpadded "QQ", a
  // length of 5, and a last symbol the decoder rejects.
  const std::vector<Case> cases = {
      {data.substr(0, data.size() - 1), "Invalid base64 data: Invalid padding"},
      {data.substr(0, 8) + "\n" + data.substr(8), "Invalid base64 data: Invalid symbol 10, offset 8."},
      {"data:image/png;base64," + data, "Invalid base64 data: Invalid symbol 58, offset 4."},
      {"QQ", "Invalid base64 data: Invalid padding"},
      {"QUJDR", "Invalid base64 data: Invalid input length: 5"},
      {"QR==", "Invalid base64 data: Invalid last symbol 82, offset 1."},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(save_image_from_base64(vault_, "x.png", text), Result<std::string>(fail(error))) << text;
  }
  EXPECT_FALSE(fs::exists(vault_ / "attachments"));
}

TEST_F(ImageStoreTest, CopiesAcceptTheImageExtensionsInAnyCase) {
  struct Case {
    std::string name;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"PHOTO.JPG", true},  {"a.Jpeg", true},  {"x.TIFF", true},  {"d.png", true},   {"e.gif", true},
      {"f.WebP", true},     {"g.svg", true},   {"h.bmp", true},   {"x.tif", false},  {"x.ico", false},
      {"x.avif", false},    {"README", false}, {".png", false},   {"x.", false},     {"x.png.txt", false},
      {"x.jpg ", false},    {"фото.PNG", true},
  };
  // Accepted names are already clean, so they are stored unchanged behind the millisecond prefix;
  // the source is never altered either way.
  for (const auto& [name, accepted] : cases) {
    const fs::path source = elsewhere_ / name;
    write_text_file(source, "bytes of " + name);
    auto stored = copy_image_to_attachments(vault_, source.string());
    if (accepted) {
      ASSERT_TRUE(stored) << name << ": " << stored.error();
      EXPECT_EQ(*stored, kJuneFolder + kJuneMillis + "_" + name) << name;
      EXPECT_EQ(read_text_file(vault_ / *stored), "bytes of " + name);
      fs::remove(vault_ / *stored);
    } else {
      // The refusal names the source path exactly as it was passed.
      EXPECT_EQ(stored, Result<std::string>(fail("Not a supported image format: " + source.string()))) << name;
    }
    // The extension check on the bare name agrees with the copy for every case.
    EXPECT_EQ(has_supported_image_extension(name), accepted) << name;
    EXPECT_EQ(read_text_file(source), "bytes of " + name);
  }
}

TEST_F(ImageStoreTest, ASourceThatIsNotThereOrNoFileIsRefused) {
  const std::string missing = (elsewhere_ / "missing.png").string();
  EXPECT_EQ(copy_image_to_attachments(vault_, missing), Result<std::string>(fail("Source file does not exist: " + missing)));
  // A link that leads nowhere has no metadata either.
  fs::create_symlink(elsewhere_ / "gone.png", elsewhere_ / "dangling.png");
  const std::string dangling = (elsewhere_ / "dangling.png").string();
  EXPECT_EQ(copy_image_to_attachments(vault_, dangling),
            Result<std::string>(fail("Source file does not exist: " + dangling)));
  EXPECT_FALSE(fs::exists(vault_ / "attachments"));

  // A folder passes the first check and fails the copy when it is named
  // like an image; no file is left in the vault.
  fs::create_directories(elsewhere_ / "album.png");
  auto folder = copy_image_to_attachments(vault_, (elsewhere_ / "album.png").string());
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().starts_with("Failed to copy image: ")) << folder.error();
  EXPECT_TRUE(fs::is_empty(vault_ / "attachments" / "2025" / "06"));
  fs::create_directories(elsewhere_ / "album");
  EXPECT_EQ(copy_image_to_attachments(vault_, (elsewhere_ / "album").string()),
            Result<std::string>(fail("Not a supported image format: " + (elsewhere_ / "album").string())));
}

TEST_F(ImageStoreTest, ALargeCopyIsExactAndTwoCopiesInOneMillisecondAreTwoFiles) {
  // 5 MiB plus 17 bytes, so the size is not a round number of blocks.
  std::string big(5 * 1024 * 1024 + 17, '\0');
  // Byte i is (i*131 + i/4096) mod 256: i=1 gives 131, i=2 gives 6, and i=4096 gives 1 where i=0
  // gave 0, so each 4096-byte block differs from the one before it.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
  const fs::path source = elsewhere_ / "big photo.png";
  write_text_file(source, big);
  auto first = copy_image_to_attachments(vault_, source.string());
  auto second = copy_image_to_attachments(vault_, source.string());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*first, kJuneFolder + kJuneMillis + "_big_photo.png");
  // The clock stands still, so the second copy finds the first name taken and takes the next
  // millisecond.
  EXPECT_EQ(*second, kJuneFolder + std::to_string(std::stoull(kJuneMillis) + 1) + "_big_photo.png");
  EXPECT_EQ(read_text_file(vault_ / *first), big);
  EXPECT_EQ(read_text_file(vault_ / *second), big);
  // Exactly two entries: no temp file of either copy remains.
  EXPECT_EQ(test_support::names_in(vault_ / "attachments" / "2025" / "06").size(), 2u);
}

// The name comes from the link, but the stored file is a regular file holding the bytes of the
// link's target.
TEST_F(ImageStoreTest, ACopyFollowsALinkToTheImage) {
  write_text_file(elsewhere_ / "real.gif", "GIF89a");
  fs::create_symlink(elsewhere_ / "real.gif", elsewhere_ / "link.gif");
  auto stored = copy_image_to_attachments(vault_, (elsewhere_ / "link.gif").string());
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, kJuneFolder + kJuneMillis + "_link.gif");
  EXPECT_FALSE(fs::is_symlink(vault_ / *stored));
  EXPECT_EQ(read_text_file(vault_ / *stored), "GIF89a");
}

}  // namespace
}  // namespace brelto::attachments
