// Package downloads over the candidates with progress per attempt, the
// signature as the gate, the saved file and its reading back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app_updater/update_package.hpp"
#include "app_updater/updater.hpp"
#include "base/digest.hpp"
#include "support/log_capture.hpp"
#include "support/minisign_signer.hpp"
#include "support/temp_folder.hpp"
#include "support/update_release_server.hpp"

namespace brelto::app_updater {
namespace {

namespace fs = std::filesystem;
using test_support::ScriptedAnswer;

// The signer is created once for the suite in SetUpTestSuite, before any fixture is constructed.
// This matters because the member initialiser sources_ and the constructor both dereference
// signer_. Its public key goes into sources_, so the updater verifies against the same key that
// signs package_.
class UpdatePackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer_ = new test_support::MinisignSigner(); }
  static void TearDownTestSuite() { delete signer_; }

  // The update points at the package path on the test server and carries a signature of package_.
  // The updater gets the pages URL as its only endpoint.
  UpdatePackageTest() {
    update_.version = "0.3.0";
    update_.current_version = "0.2.2-1491";
    update_.download_url = *platform::parse_web_url(package_url_);
    update_.signature = signer_->sign(package_);
    auto built = build_updater_with_endpoints("0.2.2-1491", {*platform::parse_web_url(server_.pages_url())}, sources_);
    EXPECT_TRUE(built) << built.error();
    updater_ = *built;
  }

  // Each progress message arrives as JSON text and is appended to messages_ under mutex_.
  Result<std::string> download() {
    return download_verified_package(update_, updater_, sources_, [this](std::string_view message) {
      std::lock_guard lock(mutex_);
      messages_.emplace_back(message);
    });
  }

  static test_support::MinisignSigner* signer_;
  test_support::UpdateReleaseServer server_;
  platform::UpdateSources sources_ = server_.sources(signer_->public_key());
  std::string package_path_ = "/o/r/releases/download/v0.3.0/Brelto_0.3.0_x64-setup.exe";
  std::string package_url_ = server_.base() + package_path_;
  std::string package_ = std::string(20000, 'p') + "end";
  AvailableUpdate update_;
  Updater updater_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};
test_support::MinisignSigner* UpdatePackageTest::signer_ = nullptr;

// The length goes in unquoted, so started("null") gives the form used when no length was
// announced.
std::string started(const std::string& length) {
  return R"({"event":"Started","data":{"contentLength":)" + length + "}}";
}

// Proxy 1 fails before sending a body, so the messages come from proxy 2 alone. There is one
// Started with the full length, then Progress chunks that sum to 20003 bytes. The direct URL is
// never requested.
TEST_F(UpdatePackageTest, AFailingMirrorIsPassedOverAndProgressStartsAgain) {
  server_.route(server_.proxied(1, package_url_), {502, "gateway down"});
  server_.route(server_.proxied(2, package_url_), {200, package_});
  test_support::ScopedLogCapture logs;
  auto bytes = download();
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, package_);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.front(), started(std::to_string(package_.size())));
  std::size_t total = 0;
  for (std::size_t i = 1; i < messages_.size(); ++i) {
    ASSERT_EQ(messages_[i].rfind(R"({"event":"Progress","data":{"chunkLength":)", 0), 0u) << messages_[i];
    // The chunk length is the number after the last ':'.
    total += std::stoul(messages_[i].substr(messages_[i].rfind(':') + 1));
  }
  EXPECT_EQ(total, package_.size());
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].headers.at("accept"), "application/octet-stream");
  EXPECT_EQ(requests[1].headers.at("user-agent"), updater_user_agent());
  EXPECT_EQ(logs.messages("brelto_lib::app_updater"),
            std::vector<std::string>{"update download from " + server_.base() + "/p1/" + package_url_ +
                                     " failed: Download request failed with status: 502 Bad Gateway"});
}

// Proxy 1 sends bytes that fail the signature. Proxy 2 sends the real package with true as the
// third answer field, and the comment below records that this attempt had no announced length. The
// direct route is never reached, as two requests show.
TEST_F(UpdatePackageTest, BadSignaturesFallThroughAndOnlyTheLastFailureIsReported) {
  std::string forged = package_;
  forged[10] = 'X';
  server_.route(server_.proxied(1, package_url_), {200, forged});
  server_.route(server_.proxied(2, package_url_), {200, package_, true});
  server_.route(package_path_, {200, package_});
  auto bytes = download();
  ASSERT_TRUE(bytes) << bytes.error();
  // Both attempts that delivered bytes announced themselves; the second had no length.
  std::vector<std::string> starts;
  for (const auto& m : messages_) {
    if (m.find("Started") != std::string::npos) starts.push_back(m);
  }
  EXPECT_EQ(starts, (std::vector<std::string>{started(std::to_string(package_.size())), started("null")}));
  EXPECT_EQ(server_.requests().size(), 2u);

  // In the second round proxy 1 still sends forged bytes, proxy 2 answers 404 and the direct URL
  // sends an empty body. The error names only the last candidate: the empty body fails the
  // signature check.
  server_.route(server_.proxied(2, package_url_), {404, "gone"});
  server_.route(package_path_, {200, ""});
  messages_.clear();
  auto failed = download();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to download the update from every source (" + package_url_ +
                                ": the signature does not match the package)");
  // The empty body sent nothing: the first attempt's messages are all there are.
  EXPECT_EQ(std::count_if(messages_.begin(), messages_.end(),
                          [](const std::string& m) { return m.find("Started") != std::string::npos; }),
            1);
}

// With no proxies, the direct URL is the only candidate. The 20003-byte package is over the
// 1000-byte cap.
TEST_F(UpdatePackageTest, APackagePastTheCapIsRefused) {
  sources_.max_package_bytes = 1000;
  sources_.proxy_prefixes.clear();
  server_.route(package_path_, {200, package_});
  auto failed = download();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to download the update from every source (" + package_url_ +
                                ": the update package is larger than 1000 bytes)");
}

TEST_F(UpdatePackageTest, SavedInAFreshUpdatesFolderAndReadBackOnlyAsVerified) {
  test_support::TempFolder cache("brelto-update-cache");
  auto first = save_verified_package(update_, package_, cache.path());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->path, cache.path() / "updates" / "Brelto_0.3.0_x64-setup.exe");
  EXPECT_EQ(first->size, package_.size());
  EXPECT_EQ(first->sha256, sha256_hex(package_));

  AvailableUpdate second_update = update_;
  second_update.download_url = *platform::parse_web_url("https://h/d/");
  auto second = save_verified_package(second_update, "second", cache.path());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(test_support::names_in(cache.path() / "updates"), std::vector<std::string>{"update.bin"});

  auto read = read_downloaded_update(second->path, second->size, second->sha256);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, "second");

  // A substitute of the same size is not the package that was verified.
  test_support::write_text_file(second->path, "SECOND");
  EXPECT_EQ(read_downloaded_update(second->path, second->size, second->sha256).error(),
            "The downloaded update is no longer the package that was verified");
  test_support::write_text_file(second->path, "sec");
  EXPECT_EQ(read_downloaded_update(second->path, second->size, second->sha256).error(),
            "The downloaded update is 3 bytes, not the 6 it was when it was verified");
  test_support::write_text_file(second->path, "second and more");
  EXPECT_EQ(read_downloaded_update(second->path, second->size, second->sha256).error(),
            "The downloaded update is 15 bytes, not the 6 it was when it was verified");
  fs::remove(second->path);
  EXPECT_EQ(read_downloaded_update(second->path, second->size, second->sha256).error().rfind(
                "The downloaded update could not be read: ", 0),
            0u);

  // With no cache directory, saving fails. A plain file where the cache folder should be makes
  // creating the folder fail.
  EXPECT_EQ(save_verified_package(update_, package_, std::nullopt).error().rfind("No cache directory to download into: ", 0), 0u);
  test_support::write_text_file(cache.path() / "blocked", "a file where the cache folder should be");
  EXPECT_EQ(save_verified_package(update_, package_, cache.path() / "blocked").error().rfind("Could not create ", 0), 0u);
}

}  // namespace
}  // namespace brelto::app_updater
