// The font URI scheme: which paths name a file, the answers and their
// headers, stored files served, installed families left alone, and fetches
// from a loopback mirror when a file is missing.

#include "fonts/font_scheme.hpp"

#include <gtest/gtest.h>

#include "base/atomic_file.hpp"
#include "fonts/font_download.hpp"
#include "fonts/manifest.hpp"
#include "support/font_mirror.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::fonts {
namespace {

namespace fs = std::filesystem;
using platform::SchemeRequest;
using platform::SchemeResponse;
using test_support::FontMirror;
using test_support::TempFolder;

constexpr const char* kSansPath = "/f/noto-sans-sc/noto-sans-sc-100-400-normal.woff2";

// Builds a GET request carrying the given headers. No test here uses another method.
SchemeRequest request_for(std::string uri, std::vector<std::pair<std::string, std::string>> headers = {}) {
  SchemeRequest request;
  request.method = "GET";
  request.uri = std::move(uri);
  request.headers = std::move(headers);
  return request;
}

std::string header(const SchemeResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<none>";
}

class FontSchemeTest : public ::testing::Test {
 protected:
  // Reads the built-in manifest and stores under the temp folder. The installed flag gives the
  // same answer for every family, and an empty mirror list leaves nothing to fetch from.
  FontSource source(std::vector<std::string> mirrors = {}, bool installed = false) {
    return FontSource{fonts_manifest(), folder_.path(),
                      [installed](std::string_view) { return installed; }, std::move(mirrors)};
  }
  void store_sans() {
    const FontFile& entry = *find_font_file(fonts_manifest(), "noto-sans-sc", "noto-sans-sc-100-400-normal.woff2");
    fs::create_directories(folder_.path() / "fonts" / "noto-sans-sc");
    ASSERT_TRUE(write_file_atomically(folder_.path() / "fonts" / "noto-sans-sc" / entry.file,
                                      *read_file(test_support::font_packages_folder() / entry.pkg / entry.path)));
  }
  TempFolder folder_;
};

TEST_F(FontSchemeTest, ServesAStoredFileWithItsHeaders) {
  store_sans();
  for (const std::string& uri : {std::string("vuvarerizi://localhost") + kSansPath,
                                std::string("vuvarerizi://localhost///") + (kSansPath + 1),
                                std::string("vuvarerizi://localhost") + kSansPath + "?v=2",
                                std::string("http://vuvarerizi.localhost") + kSansPath}) {
    SchemeResponse response = answer_font_request(request_for(uri), source());
    ASSERT_EQ(response.status, 200) << uri << " " << response.body;
    EXPECT_EQ(response.body.size(), 34272u);
    // Exactly these headers come back, in this order. The origin is * because the request carries
    // none.
    EXPECT_EQ(response.headers, (std::vector<std::pair<std::string, std::string>>{
                                    {"Content-Type", "font/woff2"},
                                    {"Access-Control-Allow-Origin", "*"},
                                    {"Cache-Control", "no-store"}}));
  }
}

TEST_F(FontSchemeTest, PathsNotOfTheAcceptedFormNameNoFile) {
  const std::string file = "noto-sans-sc-100-400-normal.woff2";
  // Refused shapes include a trailing or extra segment, a wrong or upper-case prefix, an empty
  // family and a missing file. Also refused are names whose percent-decoding yields a slash, a
  // backslash or a dot pair, a broken escape, or a byte that is not valid UTF-8.
  const std::string bad[] = {
      "/f/noto-sans-sc/" + file + "/",
      "/f/noto-sans-sc/" + file + "/more",
      "/F/noto-sans-sc/" + file,
      "/g/noto-sans-sc/" + file,
      "/ff/noto-sans-sc/" + file,
      "/f//" + file,
      "/f/noto-sans-sc/",
      "/f/noto-sans-sc",
      "/",
      "",
      "/f/noto-sans-sc/noto%2Fsans.woff2",
      "/f/noto-sans-sc/noto%5Csans.woff2",
      "/f/%2e%2e/" + file,
      "/f/noto-sans-sc/a%2E%2eb.woff2",
      "/f/noto-sans-sc/x..y",
      "/f/noto-sans-sc/%zz.woff2",
      "/f/noto-sans-sc/a.woff%2",
      "/f/noto-sans-sc/a.woff%",
      "/f/noto-sans-sc/%FF.woff2",
  };
  // Every bad shape gets the same 400, with a plain-text body and no-store, whatever its defect.
  for (const auto& path : bad) {
    SchemeResponse response = answer_font_request(request_for("vuvarerizi://localhost" + path), source());
    EXPECT_EQ(response.status, 400) << path;
    EXPECT_EQ(response.body, "the font request names no file") << path;
    EXPECT_EQ(header(response, "Content-Type"), "text/plain; charset=utf-8") << path;
    EXPECT_EQ(header(response, "Cache-Control"), "no-store") << path;
  }
}

TEST_F(FontSchemeTest, AFileOutsideTheManifestIsNotAnOnDemandFont) {
  struct Case {
    const char* path;
    const char* body;
  };
  // These paths parse, but the family and file pair is not in the manifest, through a wrong family
  // or a changed letter case. The answer is 404.
  const Case cases[] = {
      {"/f/lxgw-wenkai/noto-sans-sc-100-400-normal.woff2",
       "lxgw-wenkai/noto-sans-sc-100-400-normal.woff2 is not an on-demand font"},
      {"/f/noto-sans-sc/Noto-sans-sc-100-400-normal.woff2",
       "noto-sans-sc/Noto-sans-sc-100-400-normal.woff2 is not an on-demand font"},
      // Reported as decoded; "+" stays "+".
      {"/f/no%74o/a+b%20c.woff2", "noto/a+b c.woff2 is not an on-demand font"},
      {"/f/%E5%AD%97/x", "\xE5\xAD\x97/x is not an on-demand font"},
  };
  // A mirror is configured so that a request count of 0 proves a miss never reaches the network.
  FontMirror mirror;
  for (const auto& c : cases) {
    SchemeResponse response =
        answer_font_request(request_for(std::string("vuvarerizi://localhost") + c.path), source({mirror.mirror_template()}));
    EXPECT_EQ(response.status, 404) << c.path;
    EXPECT_EQ(response.body, c.body);
  }
  EXPECT_EQ(mirror.requests(), 0);
}

TEST_F(FontSchemeTest, TheOriginComesBackWhenItIsPlainVisibleText) {
  store_sans();
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string allowed;
  };
  // The Origin value is echoed when every byte is printable ASCII, space or tab. A byte above
  // 0x7E, DEL or a newline falls back to *, and an empty Origin is echoed as empty. The header
  // name matches in either case.
  const Case cases[] = {
      {{}, "*"},
      {{{"Origin", "http://tauri.localhost"}}, "http://tauri.localhost"},
      {{{"origin", "a b\tc~"}}, "a b\tc~"},
      {{{"Origin", "caf\xC3\xA9"}}, "*"},
      {{{"Origin", "a\x7f"}}, "*"},
      {{{"Origin", "a\nb"}}, "*"},
      {{{"Origin", ""}}, ""},
  };
  for (const auto& c : cases) {
    SchemeResponse ok = answer_font_request(request_for(std::string("vuvarerizi://localhost") + kSansPath, c.headers), source());
    EXPECT_EQ(header(ok, "Access-Control-Allow-Origin"), c.allowed);
    // A 400 answer follows the same origin rule as a served file.
    SchemeResponse bad = answer_font_request(request_for("vuvarerizi://localhost/x", c.headers), source());
    EXPECT_EQ(header(bad, "Access-Control-Allow-Origin"), c.allowed);
  }
}

TEST_F(FontSchemeTest, WithoutAnAppDataFolderAnswers500) {
  // The folder is an error value. Its text is carried into the 500 body after a fixed prefix.
  FontSource none{fonts_manifest(), fail("no folder"), [](std::string_view) { return false; }, {}};
  SchemeResponse response = answer_font_request(request_for(std::string("vuvarerizi://localhost") + kSansPath), none);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "the app data directory is unavailable: no folder");
}

TEST_F(FontSchemeTest, AMissingFileIsFetchedStoredAndThenServedFromDisk) {
  FontMirror mirror;
  SchemeResponse first =
      answer_font_request(request_for(std::string("vuvarerizi://localhost") + kSansPath), source({mirror.mirror_template()}));
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body.size(), 34272u);
  // The first answer fetches the file and stores it under fonts/. The second also has a mirror,
  // yet the count stays 1, so that file came from disk.
  EXPECT_TRUE(fs::exists(folder_.path() / "fonts" / "noto-sans-sc" / "noto-sans-sc-100-400-normal.woff2"));
  SchemeResponse second =
      answer_font_request(request_for(std::string("vuvarerizi://localhost") + kSansPath), source({mirror.mirror_template()}));
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(mirror.requests(), 1);
}

TEST_F(FontSchemeTest, AnInstalledFamilyIsNotFetchedButAStoredFileIsStillServed) {
  FontMirror mirror;
  SchemeResponse missing = answer_font_request(request_for(std::string("vuvarerizi://localhost") + kSansPath),
                                               source({mirror.mirror_template()}, true));
  EXPECT_EQ(missing.status, 404);
  // For an installed family with no stored file the answer is 404 with this text, and no request
  // is made.
  EXPECT_EQ(missing.body, "noto-sans-sc is installed on this system, so it is not downloaded");
  EXPECT_EQ(mirror.requests(), 0);
  // Once the file is stored the installed flag no longer matters, and the file is served with 200.
  store_sans();
  SchemeResponse stored = answer_font_request(request_for(std::string("vuvarerizi://localhost") + kSansPath),
                                              source({mirror.mirror_template()}, true));
  EXPECT_EQ(stored.status, 200);
}

TEST_F(FontSchemeTest, ADamagedStoredFileIsFetchedAgain) {
  store_sans();
  const fs::path stored = folder_.path() / "fonts" / "noto-sans-sc" / "noto-sans-sc-100-400-normal.woff2";
  std::string bytes = *read_file(stored);
  // The file is one byte shorter, so the size check against 34272 fails and the file is fetched
  // and rewritten.
  bytes.pop_back();
  ASSERT_TRUE(write_file_atomically(stored, bytes));
  FontMirror mirror;
  SchemeResponse response =
      answer_font_request(request_for(std::string("vuvarerizi://localhost") + kSansPath), source({mirror.mirror_template()}));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(mirror.requests(), 1);
  EXPECT_EQ(read_file(stored)->size(), 34272u);
}

TEST_F(FontSchemeTest, WhenEveryMirrorFailsAnswers502WithTheLastFailure) {
  FontMirror mirror;
  const FontFile& entry = *find_font_file(fonts_manifest(), "noto-sans-sc", "noto-sans-sc-100-400-normal.woff2");
  // The good mirror answers this path with 200 and a 5-byte body, so its failure is a size
  // mismatch.
  mirror.override_path("/npm/" + entry.pkg + "@" + entry.version + "/" + entry.path, {200, "short"});
  test_support::ScopedLogCapture logs;
  // This URL gives 404, and it comes first. Only the size failure of the second mirror, tried
  // last, is reported.
  const std::string dead = mirror.base() + "/none/{path}";
  SchemeResponse response = answer_font_request(request_for(std::string("vuvarerizi://localhost") + kSansPath),
                                                source({dead, mirror.mirror_template()}));
  // "short" is 5 bytes, hence "5 bytes, expected 34272".
  const std::string expected = font_mirror_url(mirror.mirror_template(), entry) + ": 5 bytes, expected 34272";
  EXPECT_EQ(response.status, 502);
  EXPECT_EQ(response.body, expected);
  EXPECT_EQ(header(response, "Content-Type"), "text/plain; charset=utf-8");
  // There is exactly one Warn record, carrying the 502 body after a prefix. The first mirror's 404
  // is not logged.
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_EQ(logs.records()[0].level, log::Level::Warn);
  EXPECT_EQ(logs.records()[0].target, "brelto_lib::fonts");
  EXPECT_EQ(logs.records()[0].message, "font fetch failed: " + expected);
}

}  // namespace
}  // namespace brelto::fonts
