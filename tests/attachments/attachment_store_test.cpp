// Where new attachments go and how they are stored: the dated folder from
// the local date, the millisecond name and its sanitising, and a store that
// never replaces a file, also when two land in the same millisecond.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "attachments/attachment_store.hpp"
#include "attachments/attachment_store_testing.hpp"
#include "support/scoped_time_zone.hpp"
#include "support/temp_folder.hpp"

namespace brelto::attachments {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test_support::read_text_file;
using test_support::write_text_file;

// 2025-03-14T09:26:53.123Z
const system_clock::time_point kPiDay = sys_days{year{2025} / 3 / 14} + hours{9} + minutes{26} + seconds{53} +
                                        milliseconds{123};
const std::string kPiDayMillis = std::to_string(duration_cast<milliseconds>(kPiDay.time_since_epoch()).count());

class AttachmentStoreTest : public ::testing::Test {
 protected:
  test_support::TempFolder tmp_{"brelto-attachments"};
  fs::path vault_ = tmp_.path();
  test_support::ScopedTimeZone utc_{"UTC0"};
};

TEST_F(AttachmentStoreTest, NamesAreTheMillisecondsAndTheSanitisedName) {
  const testing::ScopedAttachmentClock clock([] { return kPiDay; });
  struct Case {
    std::string given;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"image.png", "image.png"},
      {"my photo-1.png", "my_photo_1.png"},
      {"photo (1).PNG", "photo__1_.PNG"},
      // Path separators never lead out of the dated folder.
      {"../../escape.png", ".._.._escape.png"},
      {"a\\b/c.png", "a_b_c.png"},
      // Letters and digits of every script stay; other characters go, one
      // "_" each, nothing collapsed or trimmed.
      {"фото_2025.jpg", "фото_2025.jpg"},
      {"写真.webp", "写真.webp"},
      {"٣.gif", "٣.gif"},
      {"a😀b.png", "a_b.png"},
      {"  x  ", "__x__"},
      {"", ""},
      // A byte that is no character is one "_" too.
      {std::string("a\xff") + "b.png", "a_b.png"},
  };
  for (const auto& [given, stored] : cases) {
    auto placed = new_attachment_path(vault_, given);
    ASSERT_TRUE(placed) << given << ": " << placed.error();
    const std::string name = kPiDayMillis + "_" + stored;
    EXPECT_EQ(placed->relative, "attachments/2025/03/" + name) << given;
    EXPECT_EQ(placed->full, vault_ / "attachments" / "2025" / "03" / name) << given;
  }
  // The folder is made, no file in it.
  EXPECT_TRUE(fs::is_directory(vault_ / "attachments" / "2025" / "03"));
  EXPECT_TRUE(fs::is_empty(vault_ / "attachments" / "2025" / "03"));
}

TEST_F(AttachmentStoreTest, TheFolderIsTheLocalYearAndMonth) {
  struct Case {
    const char* zone;
    system_clock::time_point at;
    std::string folder;
  };
  const auto new_year_utc = sys_days{year{2025} / 1 / 1};
  const std::vector<Case> cases = {
      // 31 December shortly before midnight, local time, while UTC is in
      // the new year already.
      {"EST5", new_year_utc + hours{4} + minutes{59} + seconds{59}, "attachments/2024/12/"},
      // And the other way: the new year has begun locally.
      {"AEDT-11", new_year_utc - hours{10}, "attachments/2025/01/"},
      {"UTC0", new_year_utc - milliseconds{1}, "attachments/2024/12/"},
      {"UTC0", sys_days{year{2024} / 9 / 30} + hours{12}, "attachments/2024/09/"},
  };
  for (const auto& [zone, at, folder] : cases) {
    const test_support::ScopedTimeZone scoped(zone);
    const testing::ScopedAttachmentClock clock([at = at] { return at; });
    auto stored = write_attachment_bytes(vault_, "image.png", "png");
    ASSERT_TRUE(stored) << zone << ": " << stored.error();
    const auto millis = duration_cast<milliseconds>(at.time_since_epoch()).count();
    EXPECT_EQ(*stored, folder + std::to_string(millis) + "_image.png") << zone;
    EXPECT_EQ(read_text_file(vault_ / *stored), "png");
  }
}

TEST_F(AttachmentStoreTest, AClockBefore1970CountsAsZero) {
  const testing::ScopedAttachmentClock clock([] { return system_clock::time_point{} - seconds{90}; });
  auto placed = new_attachment_path(vault_, "old.png");
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(placed->relative, "attachments/1969/12/0_old.png");
}

TEST_F(AttachmentStoreTest, StoresInOneMillisecondNeverReplaceAFile) {
  const testing::ScopedAttachmentClock clock([] { return kPiDay; });
  const fs::path folder = vault_ / "attachments" / "2025" / "03";
  const std::uint64_t t = std::stoull(kPiDayMillis);
  // Someone else's file holds the first name already, and a link that
  // leads out of the vault the second.
  write_text_file(folder / (std::to_string(t) + "_shot.png"), "theirs");
  write_text_file(tmp_ / "outside.txt", "outside");
  fs::create_symlink(tmp_ / "outside.txt", folder / (std::to_string(t + 1) + "_shot.png"));

  std::set<std::string> paths;
  for (const char* bytes : {"one", "two", "three"}) {
    auto stored = write_attachment_bytes(vault_, "shot.png", bytes);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(read_text_file(vault_ / *stored), bytes);
    paths.insert(*stored);
  }
  const std::string prefix = "attachments/2025/03/";
  EXPECT_EQ(paths, (std::set<std::string>{prefix + std::to_string(t + 2) + "_shot.png",
                                          prefix + std::to_string(t + 3) + "_shot.png",
                                          prefix + std::to_string(t + 4) + "_shot.png"}));
  EXPECT_EQ(read_text_file(folder / (std::to_string(t) + "_shot.png")), "theirs");
  EXPECT_TRUE(fs::is_symlink(folder / (std::to_string(t + 1) + "_shot.png")));
  EXPECT_EQ(read_text_file(tmp_ / "outside.txt"), "outside");
  // Nothing else: no temp file stays behind.
  EXPECT_EQ(test_support::names_in(folder).size(), 5u);
}

TEST_F(AttachmentStoreTest, ConcurrentStoresOfOneNameKeepEveryFile) {
  constexpr int kThreads = 8;
  constexpr int kEach = 10;
  std::vector<std::vector<std::string>> stored(kThreads);
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.emplace_back([&, n] {
      // Every thread's clock stands still at the same millisecond.
      const testing::ScopedAttachmentClock clock([] { return kPiDay; });
      for (int i = 0; i < kEach; ++i) {
        auto path = write_attachment_bytes(vault_, "same.png", std::to_string(n * kEach + i));
        stored[n].push_back(path ? *path : "error: " + path.error());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> paths;
  for (int n = 0; n < kThreads; ++n) {
    for (int i = 0; i < kEach; ++i) {
      const std::string& path = stored[n][i];
      ASSERT_FALSE(path.starts_with("error: ")) << path;
      EXPECT_TRUE(paths.insert(path).second) << path;
      EXPECT_EQ(read_text_file(vault_ / path), std::to_string(n * kEach + i)) << path;
    }
  }
}

TEST_F(AttachmentStoreTest, AFolderThatCannotBeMadeIsTheError) {
  write_text_file(vault_ / "attachments", "a file where the folder goes");
  auto placed = new_attachment_path(vault_, "x.png");
  ASSERT_FALSE(placed);
  EXPECT_TRUE(placed.error().starts_with("Failed to create attachments directory: ")) << placed.error();
  auto stored = write_attachment_bytes(vault_, "x.png", "bytes");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), placed.error());
  EXPECT_EQ(read_text_file(vault_ / "attachments"), "a file where the folder goes");
}

TEST_F(AttachmentStoreTest, AnAttachmentsFolderLinkedOutOfTheVaultIsNotWrittenInto) {
  test_support::TempFolder elsewhere{"brelto-attachments-elsewhere"};
  fs::create_directory_symlink(elsewhere.path(), vault_ / "attachments");
  auto stored = write_attachment_bytes(vault_, "x.png", "bytes");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "Failed to create attachments directory: the folder lies outside the vault");
  // Only the dated folders were made there; no file was written.
  for (const auto& entry : fs::recursive_directory_iterator(elsewhere.path())) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  }
  // A link that stays inside the vault is a folder of the vault like any other.
  fs::remove(vault_ / "attachments");
  fs::create_directory(vault_ / "stored");
  fs::create_directory_symlink("stored", vault_ / "attachments");
  EXPECT_TRUE(write_attachment_bytes(vault_, "x.png", "bytes"));
}

TEST_F(AttachmentStoreTest, AWriteThatFailsSaysSoAndLeavesNoFile) {
  const testing::ScopedAttachmentClock clock([] { return kPiDay; });
  // A folder stands at every name the store would try.
  const fs::path folder = vault_ / "attachments" / "2025" / "03";
  const std::uint64_t t = std::stoull(kPiDayMillis);
  for (std::uint64_t i = 0; i < 1000; ++i) fs::create_directories(folder / (std::to_string(t + i) + "_x.png"));
  auto stored = write_attachment_bytes(vault_, "x.png", "bytes");
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("Failed to write attachment: ")) << stored.error();
  for (const auto& entry : fs::directory_iterator(folder)) EXPECT_TRUE(entry.is_directory()) << entry.path();
}

}  // namespace
}  // namespace brelto::attachments
