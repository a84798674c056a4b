// Fonts and the app icon through the real executable: font files fetched
// from a loopback mirror of the real packages through the font scheme,
// stored and then served from disk; an installed family left alone; the
// icon set at start and recoloured on the page's command.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/base64.hpp"
#include "base/digest.hpp"
#include "support/font_config.hpp"
#include "support/font_mirror.hpp"
#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::FontMirror;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;

// Sends a GET with an empty body through the font scheme; the optional headers let a test add an
// `Origin`.
Json font_request(HostSession& host, const std::string& path, const Json& headers = Json::object()) {
  return host.query(Json{{"scheme", "vuvarerizi"},
                         {"method", "GET"},
                         {"uri", "vuvarerizi://localhost" + path},
                         {"headers", headers},
                         {"body_base64", ""}});
}

// A missing body decodes as empty, and a body that fails to decode becomes "<bad>", so the
// assertions fail with a comparison instead of throwing.
std::string body_of(const Json& answer) { return base64_decode(answer.value("body_base64", "")).value_or("<bad>"); }

// The first mirror template points at `/none/` on the loopback server, so it is expected to fail,
// and the second one serves the file; `FONTCONFIG_FILE` points font lookup at a config written
// inside the sandbox.
std::vector<std::pair<std::string, std::string>> host_env(const Sandbox& sandbox, const FontMirror& mirror) {
  return {{"BRELTO_TEST_HOST", Json{{"font_mirrors", {mirror.base() + "/none/{path}", mirror.mirror_template()}}}.dump()},
          {"FONTCONFIG_FILE", test_support::write_font_config(sandbox.root() / "fontconfig").string()}};
}

TEST(FontsE2E, FetchesAMissingFontStoresItAndServesItFromDiskAfterwards) {
  FontMirror mirror;
  Sandbox sandbox;
  HostSession host(sandbox, host_env(sandbox, mirror));
  const std::string path = "/f/noto-sans-sc/noto-sans-sc-97-400-normal.woff2";

  // With an `Origin`, the answer echoes that origin in its CORS header and says `no-store`; the
  // hash pins down the exact bytes fetched.
  Json first = font_request(host, path, Json{{"Origin", "http://tauri.localhost"}});
  ASSERT_EQ(first["status"], 200) << first.dump();
  EXPECT_EQ(first["headers"]["Content-Type"], "font/woff2");
  EXPECT_EQ(first["headers"]["Access-Control-Allow-Origin"], "http://tauri.localhost");
  EXPECT_EQ(first["headers"]["Cache-Control"], "no-store");
  EXPECT_EQ(sha256_hex(body_of(first)), "080d7bb6884be3cf146348a70fa5cd912eb0b1ce64d12a0d09c541e74722f6ce");
  const fs::path stored =
      sandbox.home() / ".local/share/com.brelto.app/fonts/noto-sans-sc/noto-sans-sc-97-400-normal.woff2";
  EXPECT_EQ(fs::file_size(stored), 1412u);
  // Two requests reach the mirror: one to the failing template, then one that succeeds.
  const int fetched = mirror.requests();
  EXPECT_EQ(fetched, 2);  // the dead mirror, then the good one

  // The repeat carries no `Origin`, so the CORS header is `*`; the mirror count staying at
  // `fetched` shows the bytes came from the stored file.
  Json again = font_request(host, path);
  EXPECT_EQ(again["status"], 200);
  EXPECT_EQ(again["headers"]["Access-Control-Allow-Origin"], "*");
  EXPECT_EQ(body_of(again).size(), 1412u);
  EXPECT_EQ(mirror.requests(), fetched);

  // `%2e%2e` is an encoded `..`; the request counts as naming no file and gets 400 rather than
  // 404.
  Json bad = font_request(host, "/f/noto-sans-sc/%2e%2e");
  EXPECT_EQ(bad["status"], 400);
  EXPECT_EQ(body_of(bad), "the font request names no file");
  // A file name that is not in the known set for the family gets 404 with that text.
  Json unknown = font_request(host, "/f/noto-sans-sc/x.woff2");
  EXPECT_EQ(unknown["status"], 404);
  EXPECT_EQ(body_of(unknown), "noto-sans-sc/x.woff2 is not an on-demand font");
}

TEST(FontsE2E, AFamilyInstalledOnTheSystemIsNotFetched) {
  FontMirror mirror;
  Sandbox sandbox;
  auto env = host_env(sandbox, mirror);
  // A font file of the family copied into the sandbox's fontconfig folder makes the family count
  // as installed, even though a different file of it is requested.
  fs::copy_file(test_support::font_packages_folder() / "lxgw-wenkai-webfont/files/lxgwwenkai-regular-subset-4.woff2",
                sandbox.root() / "fontconfig" / "fonts" / "kai.woff2");
  HostSession host(sandbox, env);
  Json answer = font_request(host, "/f/lxgw-wenkai/lxgwwenkai-bold-subset-62.woff2");
  EXPECT_EQ(answer["status"], 404);
  EXPECT_EQ(body_of(answer), "lxgw-wenkai is installed on this system, so it is not downloaded");
  EXPECT_EQ(mirror.requests(), 0);
  // Other families are still fetched.
  EXPECT_EQ(font_request(host, "/f/noto-sans-sc/noto-sans-sc-97-400-normal.woff2")["status"], 200);
}

TEST(FontsE2E, TheIconIsSetAtStartAndOnThePagesCommand) {
  FontMirror mirror;
  Sandbox sandbox;
  HostSession host(sandbox, host_env(sandbox, mirror));
  // The window query reports the icon set at start, 512 by 512 pixels.
  Json icon = host.query(Json{{"query", "window"}})["ok"]["icon"];
  ASSERT_TRUE(icon.is_object()) << icon.dump();
  EXPECT_EQ(icon["width"], 512);
  EXPECT_EQ(icon["height"], 512);

  // The reply holds only an id and a null `ok`; the id is taken from the reply itself so the
  // comparison ignores it.
  Json dark = host.call("update_app_icon", {{"themeMode", "dark"}});
  EXPECT_EQ(dark, (Json{{"id", dark["id"]}, {"ok", nullptr}})) << dark.dump();
  // The artwork has only neutral pixels, so every theme draws the same icon.
  EXPECT_EQ(host.query(Json{{"query", "window"}})["ok"]["icon"], icon);

  // The theme mode is matched case-sensitively, so "Dark" is refused.
  Json refused = host.call("update_app_icon", {{"themeMode", "Dark"}});
  EXPECT_EQ(refused["error"], "Unsupported app icon theme mode: Dark") << refused.dump();
}

}  // namespace
}  // namespace brelto::e2e
