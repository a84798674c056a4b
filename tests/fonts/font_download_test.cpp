// Font files fetched from a loopback mirror of the real packages: checked
// against the manifest before they are stored, mirrors tried in order, only
// the last failure reported, and the prefetch pass over a manifest.

#include "fonts/font_download.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/atomic_file.hpp"
#include "fonts/font_prefetch.hpp"
#include "fonts/manifest.hpp"
#include "support/font_mirror.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::fonts {
namespace {

namespace fs = std::filesystem;
using test_support::FontMirror;
using test_support::TempFolder;

// The sans family's first manifest file, 34272 bytes. It is dereferenced unchecked, so the
// manifest must hold it.
const FontFile& sans_100() {
  return *find_font_file(fonts_manifest(), "noto-sans-sc", "noto-sans-sc-100-400-normal.woff2");
}

// The bytes as the package ships them, read from the local package copy. Tests use them as the
// expected body.
std::string published(const FontFile& entry) {
  return *read_file(test_support::font_packages_folder() / entry.pkg / entry.path);
}

std::string target_of(const FontFile& entry) { return "/npm/" + entry.pkg + "@" + entry.version + "/" + entry.path; }

// A mirror that answers every request with 404.
std::string dead_mirror(const FontMirror& mirror) { return mirror.base() + "/none/{pkg}/{path}"; }

// Every occurrence of each placeholder is replaced, a repeated {pkg} included. The manifest path
// already starts with files/, so a template that adds files/ gives it twice.
TEST(FontDownload, BuildsMirrorUrlsByReplacingEveryPlaceholder) {
  const FontFile& entry = sans_100();
  EXPECT_EQ(font_mirror_url("https://m/{pkg}/{version}/files/{path}", entry),
            "https://m/@fontsource/noto-sans-sc/5.3.0/files/files/noto-sans-sc-100-400-normal.woff2");
  EXPECT_EQ(font_mirror_url("https://m/{pkg}/{pkg}@{path}", entry),
            "https://m/@fontsource/noto-sans-sc/@fontsource/noto-sans-sc@files/noto-sans-sc-100-400-normal.woff2");
}

// With an empty mirror list the call still returns a stored file that checks out. It fails only
// when nothing usable is on disk.
TEST(FontDownload, WithoutMirrorsSaysSoUnlessTheFileIsStored) {
  TempFolder folder;
  auto none = download_font_file(folder.path(), sans_100(), {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no mirror is configured");

  fs::create_directories(folder.path() / "noto-sans-sc");
  ASSERT_TRUE(write_file_atomically(folder.path() / "noto-sans-sc" / sans_100().file, published(sans_100())));
  auto stored = download_font_file(folder.path(), sans_100(), {});
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->size(), 34272u);
}

TEST(FontDownload, StoresTheFileFromTheFirstMirrorThatDeliversIt) {
  FontMirror mirror;
  TempFolder folder;
  test_support::ScopedLogCapture logs;
  // The dead mirror is tried first, so the count of 2 is one 404 plus one good fetch.
  auto fetched = download_font_file(folder.path(), sans_100(), {dead_mirror(mirror), mirror.mirror_template()});
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(*fetched, published(sans_100()));
  EXPECT_EQ(read_file(folder.path() / "noto-sans-sc" / sans_100().file).value(), *fetched);
  EXPECT_FALSE(fs::exists(folder.path() / "noto-sans-sc" / "noto-sans-sc-100-400-normal.part"));
  EXPECT_EQ(mirror.requests(), 2);
  // The 404 of the first mirror is reported nowhere.
  EXPECT_TRUE(logs.records().empty());

  // Stored intact: no network at all.
  auto again = download_font_file(folder.path(), sans_100(), {mirror.mirror_template()});
  ASSERT_TRUE(again);
  // The count stays at 2: the stored file checked out against the manifest and was returned
  // without a request.
  EXPECT_EQ(mirror.requests(), 2);
}

TEST(FontDownload, ReportsOnlyTheLastMirrorsFailure) {
  FontMirror mirror;
  TempFolder folder;
  const FontFile& entry = sans_100();
  // The good mirror answers 503 for this one file, so both mirrors fail, each in its own way.
  mirror.override_path(target_of(entry), {503, "busy"});
  auto failed = download_font_file(folder.path(), entry, {mirror.mirror_template(), dead_mirror(mirror)});
  ASSERT_FALSE(failed);
  // The error names the URL and status of the mirror tried last. The 503 from the first mirror is
  // dropped.
  EXPECT_EQ(failed.error(), font_mirror_url(dead_mirror(mirror), entry) + ": HTTP 404 Not Found");
  // The same two mirrors in the other order: now the 503 comes last and is the one reported.
  auto last = download_font_file(folder.path(), entry, {dead_mirror(mirror), mirror.mirror_template()});
  ASSERT_FALSE(last);
  EXPECT_EQ(last.error(), font_mirror_url(mirror.mirror_template(), entry) + ": HTTP 503 Service Unavailable");
  // A failed download leaves no file behind.
  EXPECT_FALSE(fs::exists(folder.path() / "noto-sans-sc" / entry.file));
}

TEST(FontDownload, RefusesBodiesOfTheWrongSizeOrDigest) {
  const FontFile& entry = sans_100();
  const std::string good = published(entry);
  std::string flipped = good;
  // Flipping the low bit of byte 1000 keeps the size at 34272, so only the digest check can catch
  // it.
  flipped[1000] = static_cast<char>(flipped[1000] ^ 0x01);
  struct Case {
    const char* name;
    std::string body;
    std::string error_end;
  };
  // The long body is reported as 34273 bytes, not its real length. Reading stops one byte past the
  // expected size, which is enough to know it is too long.
  const Case cases[] = {
      {"one byte short", good.substr(0, good.size() - 1), ": 34271 bytes, expected 34272"},
      {"longer, read one byte past the size", good + std::string(100000, 'x'), ": 34273 bytes, expected 34272"},
      {"same size, one bit changed", flipped, ": the digest does not match the manifest"},
      {"empty", "", ": 0 bytes, expected 34272"},
  };
  // A fresh mirror and folder for each case keep one case's files and request counts out of the
  // next.
  for (const auto& c : cases) {
    FontMirror mirror;
    TempFolder folder;
    mirror.override_path(target_of(entry), {200, c.body});
    auto fetched = download_font_file(folder.path(), entry, {mirror.mirror_template()});
    ASSERT_FALSE(fetched) << c.name;
    // Each error is the mirror URL followed by the size or digest reason.
    EXPECT_EQ(fetched.error(), font_mirror_url(mirror.mirror_template(), entry) + c.error_end) << c.name;
    // Nothing of a refused body reaches the disk.
    EXPECT_FALSE(fs::exists(folder.path() / "noto-sans-sc")) << c.name;
  }
}

TEST(FontDownload, ReplacesADamagedStoredFileAndALeftOverPartFile) {
  FontMirror mirror;
  TempFolder folder;
  const FontFile& entry = sans_100();
  const fs::path family = folder.path() / "noto-sans-sc";
  fs::create_directories(family);
  std::string damaged = published(entry);
  // Changing byte 0 keeps the size, so only the digest reveals the damage.
  damaged[0] = 'X';
  ASSERT_TRUE(write_file_atomically(family / entry.file, damaged));
  // A stale 90000-byte part file from an earlier run. The fetch must still end with exactly the
  // published bytes and no part file.
  ASSERT_TRUE(write_file_atomically(family / "noto-sans-sc-100-400-normal.part", std::string(90000, 'z')));
  auto fetched = download_font_file(folder.path(), entry, {mirror.mirror_template()});
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(read_file(family / entry.file).value(), published(entry));
  EXPECT_FALSE(fs::exists(family / "noto-sans-sc-100-400-normal.part"));
  EXPECT_TRUE(read_verified_file(folder.path(), entry));
}

TEST(FontDownload, ConcurrentCallsForOneFileFetchItOnce) {
  FontMirror mirror;
  TempFolder folder;
  const FontFile& entry = sans_100();
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  // Six threads ask for the same file at once. One mirror request with six good results shows that
  // only one thread fetched and the rest got the verified bytes without the network.
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      auto fetched = download_font_file(folder.path(), entry, {mirror.mirror_template()});
      if (fetched && fetched->size() == entry.bytes) ++good;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 6);
  EXPECT_EQ(mirror.requests(), 1);
  EXPECT_TRUE(read_verified_file(folder.path(), entry));
}

TEST(FontDownload, AFolderThatCannotBeMadeGivesTheSystemsText) {
  FontMirror mirror;
  TempFolder folder;
  // A file where the family folder should be.
  ASSERT_TRUE(write_file_atomically(folder.path() / "noto-sans-sc", "not a folder"));
  auto fetched = download_font_file(folder.path(), sans_100(), {mirror.mirror_template()});
  ASSERT_FALSE(fetched);
  // The error is the system's own text for ENOTDIR, as std::error_code gives it, with no URL
  // added.
  EXPECT_EQ(fetched.error(), std::make_error_code(std::errc::not_a_directory).message());
}

TEST(FontPrefetch, FetchesWhatIsMissingSkipsInstalledFamiliesAndGoesOnAfterFailures) {
  FontMirror mirror;
  TempFolder folder;
  const auto& all = fonts_manifest();
  FontsManifest small;
  small.families = all.families;
  // Two sans files, a serif file that fails, and a Kai file of an installed family.
  small.files = {all.files[0], all.files[1], all.files[194], all.files[388]};
  // A 500 with an empty body makes the serif file fail on the only mirror.
  mirror.override_path(target_of(all.files[194]), {500, ""});
  // One stored already.
  fs::create_directories(folder.path() / "noto-sans-sc");
  // files[1] is already stored, so of the four files only 0 and 194 reach the mirror, which gives
  // the count of 2. File 388 is skipped because its family is reported installed.
  ASSERT_TRUE(write_file_atomically(folder.path() / "noto-sans-sc" / all.files[1].file, published(all.files[1])));
  test_support::ScopedLogCapture logs;
  // The predicate calls only lxgw-wenkai installed, so that family's folder is never even created.
  prefetch_fonts(folder.path(), small, [](std::string_view id) { return id == "lxgw-wenkai"; },
                 {mirror.mirror_template()});
  EXPECT_TRUE(read_verified_file(folder.path(), all.files[0]));
  EXPECT_TRUE(read_verified_file(folder.path(), all.files[1]));
  EXPECT_FALSE(read_verified_file(folder.path(), all.files[194]));
  EXPECT_FALSE(fs::exists(folder.path() / "lxgw-wenkai"));
  EXPECT_EQ(mirror.requests(), 2);
  const auto records = logs.records();
  // There is exactly one record, the failure at Debug level with the prefetch prefix. Fetches,
  // stored files and skipped families write nothing.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Debug);
  EXPECT_EQ(records[0].target, "brelto_lib::fonts");
  EXPECT_EQ(records[0].message, "font prefetch: " + font_mirror_url(mirror.mirror_template(), all.files[194]) +
                                    ": HTTP 500 Internal Server Error");
}

TEST(FontPrefetch, WithoutAnAppDataFolderEndsSilently) {
  test_support::ScopedLogCapture logs;
  // With no folder and a zero duration the call returns without logging.
  ensure_fonts(std::nullopt, std::chrono::milliseconds(0));
  EXPECT_TRUE(logs.records().empty());
}

}  // namespace
}  // namespace brelto::fonts
