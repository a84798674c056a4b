// Updates through the real executable: a loopback release host stands in
// for the releases API, the proxies and the package host (named to the
// test build through BRELTO_TEST_HOST); the headless host records the
// installer it would run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_updater/update_metadata.hpp"
#include "support/host_session.hpp"
#include "support/minisign_signer.hpp"
#include "support/update_release_server.hpp"

namespace brelto::e2e {
namespace {

using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::UpdateReleaseServer;

// Fixture whose constructor routes three paths on the loopback server before any test runs. A
// releases listing points at the metadata, the metadata names 0.3.0 with a signature over
// `package_`, and the package path serves those bytes. In-class member initializers run before the
// constructor body, so `package_` is already set when it is signed.
class AppUpdaterE2E : public ::testing::Test {
 protected:
  AppUpdaterE2E() {
    const std::string metadata = server_.base() + "/meta/latest.json";
    // One non-draft release whose only asset, latest.json, points at the absolute metadata URL on
    // the loopback base.
    server_.route(UpdateReleaseServer::kReleasesPath,
                  {200, R"([{"draft":false,"published_at":"2025-06-01T08:30:00Z","assets":[{"name":"latest.json",)"
                        R"("browser_download_url":")" + metadata + R"("}]}])"});
    // The platform key comes from `update_target()` so the host finds its own entry; the signature
    // is the signer's over the exact package bytes and is checked against the public key passed in
    // `env()`.
    server_.route("/meta/latest.json",
                  {200, R"({"version":"0.3.0","pub_date":"2025-06-01T08:30:00Z","platforms":{")" +
                            std::string(app_updater::update_target()) + R"(":{"signature":")" + signer_.sign(package_) +
                            R"(","url":")" + server_.base() + R"(/pkg/Brelto_0.3.0_x64-setup.exe"}}})"});
    // InstallNowAndATamperedPackageRefused later reroutes this path to other bytes, which the
    // constructor's signature no longer covers.
    server_.route("/pkg/Brelto_0.3.0_x64-setup.exe", {200, package_});
  }

  // The whole updater configuration travels as one JSON string in BRELTO_TEST_HOST: two proxy
  // prefixes on the same server, loopback as the mirrored host, a flatpak_info path inside the
  // sandbox that the fixture never writes, and the signer's public key.
  std::vector<std::pair<std::string, std::string>> env() const {
    Json updates = {{"releases_owner_repo", "owner/repo"},
                    {"api_base", server_.base() + "/api"},
                    {"pages_base", server_.pages_base()},
                    {"proxy_prefixes", Json::array({server_.base() + "/p1/", server_.base() + "/p2/"})},
                    {"mirrored_hosts", Json::array({"127.0.0.1"})},
                    {"flatpak_info", (sandbox_.root() / "no-flatpak-info").string()},
                    {"public_key", signer_.public_key()}};
    return {{"BRELTO_TEST_HOST", Json{{"updates", updates}}.dump()}};
  }

  // The file the download is expected to land in, under the sandbox home's cache; the tests read
  // it to compare bytes and overwrite it to tamper.
  std::filesystem::path saved_package() const {
    return sandbox_.home() / ".cache" / "com.brelto.app" / "updates" / "Brelto_0.3.0_x64-setup.exe";
  }

  // Keeps, in their order, only the lines that carry `key` at the top level, e.g. event lines by
  // "channel" or installer records by "install_update".
  static std::vector<Json> with_key(const std::vector<Json>& lines, const char* key) {
    std::vector<Json> found;
    for (const auto& line : lines) {
      if (line.contains(key)) found.push_back(line);
    }
    return found;
  }

  Sandbox sandbox_;
  test_support::MinisignSigner signer_;
  UpdateReleaseServer server_;
  // 2 bytes of "MZ" plus 40000 filler bytes make 40002, the contentLength expected in the Started
  // event.
  std::string package_ = "MZ" + std::string(40000, 'i');
};

TEST_F(AppUpdaterE2E, CheckDownloadWithProgressThenInstallAtExit) {
  HostSession host(sandbox_, env());
  EXPECT_EQ(host.call("check_for_app_update")["ok"],
            Json::parse(R"({"currentVersion":"0.2.2-1491","version":"0.3.0","date":"2025-06-01 8:30:00.0 +00:00:00","body":null})"));

  // Progress goes out as separate lines tagged with channel 4, not in the reply.
  Json downloaded = host.call("download_app_update", {{"expectedVersion", "0.3.0"}, {"onEvent", {{"channel", 4}}}});
  ASSERT_TRUE(downloaded.contains("ok")) << downloaded.dump();
  auto messages = with_key(host.take_other_lines(), "channel");
  // At least a Started, one progress event and a Finished.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), Json::parse(R"({"channel":4,"message":{"event":"Started","data":{"contentLength":40002}}})"));
  EXPECT_EQ(messages.back(), Json::parse(R"({"channel":4,"message":{"event":"Finished"}})"));
  EXPECT_EQ(test_support::read_text_file(saved_package()), package_);

  // The install only happens at exit, so raw lines are read up to the exit line to catch the
  // installer record printed on the way out.
  host.send(Json{{"quit", true}});
  std::vector<Json> tail;
  while (auto line = host.next_raw()) {
    tail.push_back(Json::parse(*line));
    if (tail.back().contains("exit")) break;
  }
  auto installs = with_key(tail, "install_update");
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0]["install_update"]["version"], "0.3.0");
  EXPECT_EQ(installs[0]["install_update"]["command"], Json::array({saved_package().string(), "/P"}));
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST_F(AppUpdaterE2E, InstallNowAndATamperedPackageRefused) {
  HostSession host(sandbox_, env());
  // Installing before any download is refused with an error, not an install.
  EXPECT_EQ(host.call("install_downloaded_app_update")["error"], "No update has been downloaded yet");
  ASSERT_TRUE(host.call("download_app_update", {{"expectedVersion", "0.3.0"}, {"onEvent", {{"channel", 1}}}}).contains("ok"));
  // Installing now replies ok with null and records exactly one installer run.
  EXPECT_EQ(host.call("install_downloaded_app_update")["ok"], Json());
  EXPECT_EQ(with_key(host.take_other_lines(), "install_update").size(), 1u);

  ASSERT_TRUE(host.call("download_app_update", {{"expectedVersion", "0.3.0"}, {"onEvent", {{"channel", 2}}}}).contains("ok"));
  // Same length, different bytes: the install compares the file with what was verified and
  // refuses.
  test_support::write_text_file(saved_package(), "MZ" + std::string(40000, 'X'));
  EXPECT_EQ(host.call("install_downloaded_app_update")["error"],
            "The downloaded update is no longer the package that was verified");
  host.take_other_lines();

  // A package host that serves something else never gets it written.
  server_.route("/pkg/Brelto_0.3.0_x64-setup.exe", {200, "MZ" + std::string(40000, 'Y')});
  Json refused = host.call("download_app_update", {{"expectedVersion", "0.3.0"}, {"onEvent", {{"channel", 3}}}});
  EXPECT_EQ(refused["error"], "Failed to download the update from every source (" + server_.base() +
                                  "/pkg/Brelto_0.3.0_x64-setup.exe: the signature does not match the package)");
  host.send(Json{{"quit", true}});
  std::vector<Json> tail;
  while (auto line = host.next_raw()) {
    tail.push_back(Json::parse(*line));
    if (tail.back().contains("exit")) break;
  }
  // Neither the refused install nor the refused download leaves anything for the exit to install.
  EXPECT_TRUE(with_key(tail, "install_update").empty());
  EXPECT_EQ(host.wait_exit(), 0);
}

}  // namespace
}  // namespace brelto::e2e
