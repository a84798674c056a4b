// The update commands against a loopback release host: the check's
// replies and refusals, the download with its progress and version guard,
// and installing the held package now.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app_updater/app_update_state.hpp"
#include "commands/app_updater/app_update_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "platform/installer.hpp"
#include "platform/update_sources.hpp"
#include "support/bare_app.hpp"
#include "support/minisign_signer.hpp"
#include "support/temp_folder.hpp"
#include "support/update_release_server.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using test_support::ScriptedAnswer;
using test_support::UpdateReleaseServer;

// The running app as the update commands see it: its version, cache
// folder, the page's channels and the installer, each recorded.
platform::KnownFolders cache_folders(fs::path cache) {
  // Only the cache folder is set; a downloaded package is written below it, under updates.
  platform::KnownFolders folders;
  folders.app_cache = std::move(cache);
  return folders;
}

class UpdaterApp final : public test_support::BareApp {
 public:
  explicit UpdaterApp(fs::path cache) : BareApp(cache_folders(std::move(cache))) {
    // Below the published 0.3.0, so a check finds a newer version.
    context_.version = "0.2.2-1491";
    // The update state must be managed before any command reads it; manage returning false fails
    // the test while the fixture is being built.
    EXPECT_TRUE(states_for_testing().manage(app_updater::AppUpdateState{}));
  }
  const platform::AppContext& context() const override { return context_; }
  // Progress events arrive here, and the mutex serialises appends. Each one is recorded as the
  // channel number, a space and the message text.
  Status send_to_channel(std::uint64_t channel, std::string_view message) override {
    std::lock_guard lock(mutex_);
    messages.push_back(std::to_string(channel) + " " + std::string(message));
    return {};
  }
  // The attempt is recorded before the scripted failure is returned, so a failed install still
  // counts in installs.
  Status install_update(const platform::UpdateInstall& install) override {
    installs.push_back(platform::install_record_line(install));
    if (install_failure) return fail(*install_failure);
    return {};
  }

  std::mutex mutex_;
  std::vector<std::string> messages;
  std::vector<std::string> installs;
  std::optional<std::string> install_failure;

 private:
  platform::AppContext context_;
};

class AppUpdateCommandsTest : public ::testing::Test {
 protected:
  // One signer serves the whole suite: its public key goes into the update sources, and its
  // signatures into every published metadata file.
  static void SetUpTestSuite() { signer_ = new test_support::MinisignSigner(); }
  static void TearDownTestSuite() { delete signer_; }

  // Registers the commands, points the updater at the loopback server and serves a release list
  // whose one asset is latest.json, then publishes 0.3.0. The destructor restores the built-in
  // sources so later tests never reach this server.
  AppUpdateCommandsTest() {
    register_app_update_commands(registry_);
    platform::replace_update_sources(server_.sources(signer_->public_key()));
    server_.route(UpdateReleaseServer::kReleasesPath,
                  {200, R"([{"draft":false,"published_at":"2025-06-01T08:30:00Z","assets":[{"name":"latest.json",)"
                        R"("browser_download_url":")" + metadata_url_ + R"("}]}])"});
    publish("0.3.0");
  }
  ~AppUpdateCommandsTest() override { platform::replace_update_sources(platform::built_in_update_sources()); }

  // Routes latest.json for this build's target to package_url, or to the fixture's own package URL
  // when it is empty, with a signature over package_. It also serves package_ at its fixed path,
  // and a later call replaces both routes.
  void publish(const std::string& version, const std::string& package_url = "") {
    const std::string url = package_url.empty() ? package_url_ : package_url;
    server_.route("/meta/latest.json",
                  {200, R"({"version":")" + version + R"(","notes":"Notes","pub_date":"2025-06-01T08:30:00Z",)"
                        R"("platforms":{")" + std::string(app_updater::update_target()) + R"(":{"signature":")" +
                        signer_->sign(package_) + R"(","url":")" + url + R"("}}})"});
    server_.route("/pkg/Brelto_setup.exe", {200, package_});
  }

  // Runs a command as the dispatcher would, from the main window. An unknown name, a refused
  // preparation (argument errors included) and the body's own error all come back as the error.
  Result<std::string> run(std::string_view name, json::Value args = json::Value::object()) {
    const auto* preparer = registry_.find(name);
    if (preparer == nullptr) return fail("no body");
    platform::CommandCall call;
    call.name = std::string(name);
    call.payload = std::make_shared<const json::Value>(std::move(args));
    call.window_label = "main";
    auto prepared = (*preparer)(dispatch::CallContext{app_, name, "main"}, call);
    if (!prepared) return fail(std::move(prepared).error());
    return (*prepared)();
  }

  Result<std::string> download(const std::string& expected) {
    return run("download_app_update", {{"expectedVersion", expected}, {"onEvent", {{"channel", 9}}}});
  }

  bool holding() { return app_.state<app_updater::AppUpdateState>().lock()->pending.has_value(); }

  // Counts server requests for the package, to show that a refused download never fetched it.
  std::size_t package_requests() {
    std::size_t count = 0;
    for (const auto& target : server_.targets()) count += target.find("Brelto_setup.exe") != std::string::npos;
    return count;
  }

  static test_support::MinisignSigner* signer_;
  dispatch::CommandRegistry registry_;
  UpdateReleaseServer server_;
  // Both URLs read server_.port(), so server_ must be declared, and thus built, before them.
  std::string metadata_url_ = "http://localhost:" + std::to_string(server_.port()) + "/meta/latest.json";
  std::string package_url_ = "http://localhost:" + std::to_string(server_.port()) + "/pkg/Brelto_setup.exe";
  std::string package_ = "installer " + std::string(30000, 'z');
  test_support::TempFolder cache_{"brelto-update-commands"};
  // Declared last so that cache_, whose path it takes, already exists.
  UpdaterApp app_{cache_.path()};
};
test_support::MinisignSigner* AppUpdateCommandsTest::signer_ = nullptr;

TEST_F(AppUpdateCommandsTest, CheckRepliesWithTheNewerVersionOrNull) {
  // The date is the metadata's pub_date as the reply writes it: 08:30:00Z comes back as 8:30:00.0
  // +00:00:00.
  EXPECT_EQ(run("check_for_app_update"),
            R"({"currentVersion":"0.2.2-1491","version":"0.3.0","date":"2025-06-01 8:30:00.0 +00:00:00","body":"Notes"})");
  // A published version equal to or older than the running one gives null, not an error.
  for (const char* not_newer : {"0.2.2-1491", "0.2.1"}) {
    publish(not_newer);
    EXPECT_EQ(run("check_for_app_update"), "null") << not_newer;
  }
}

TEST_F(AppUpdateCommandsTest, CheckRefusals) {
  server_.route("/meta/latest.json", {500, "down"});
  auto failed = run("check_for_app_update");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().rfind("Failed to check for updates: ", 0), 0u) << failed.error();

  // A key that is not a minisign public key fails while the updater is being built, before any
  // request.
  auto sources = server_.sources("bm90IGEga2V5");
  platform::replace_update_sources(sources);
  EXPECT_EQ(run("check_for_app_update"),
            Result<std::string>(fail("Failed to build updater: the updater's public key is not a minisign public key")));

  // A .flatpak-info file at the configured place makes both check and download refuse with
  // flatpak-managed, and the unchanged target count shows no request was sent.
  test_support::write_text_file(cache_.path() / ".flatpak-info", "[Application]\n");
  sources.flatpak_info = (cache_.path() / ".flatpak-info").string();
  platform::replace_update_sources(sources);
  const auto before = server_.targets().size();
  EXPECT_EQ(run("check_for_app_update"), Result<std::string>(fail("flatpak-managed")));
  EXPECT_EQ(download("0.3.0"), Result<std::string>(fail("flatpak-managed")));
  EXPECT_EQ(server_.targets().size(), before);
}

TEST_F(AppUpdateCommandsTest, DownloadChecksTheVersionFirstThenHoldsTheVerifiedPackage) {
  // The version is compared before the package is fetched, so a mismatch leaves no package request
  // and nothing held.
  publish("0.3.1");
  EXPECT_EQ(download("0.3.0"), Result<std::string>(fail("Expected update version 0.3.0, found 0.3.1")));
  EXPECT_EQ(package_requests(), 0u);
  EXPECT_FALSE(holding());

  ASSERT_EQ(download("0.3.1"), "null");
  // Started comes first and carries the package's byte count, Finished comes last, and at least
  // one message lies between them.
  ASSERT_GE(app_.messages.size(), 3u);
  EXPECT_EQ(app_.messages.front(),
            "9 " + std::string(R"({"event":"Started","data":{"contentLength":)") + std::to_string(package_.size()) + "}}");
  EXPECT_EQ(app_.messages.back(), R"(9 {"event":"Finished"})");
  EXPECT_EQ(test_support::read_text_file(cache_.path() / "updates" / "Brelto_setup.exe"), package_);
  EXPECT_TRUE(holding());

  // With 0.2.0 published there is no newer version; the package already held stays held.
  publish("0.2.0");
  EXPECT_EQ(download("0.2.0"), Result<std::string>(fail("No update is currently available")));
  EXPECT_TRUE(holding());
}

TEST_F(AppUpdateCommandsTest, APackageWhoseSignatureFailsEverywhereIsNeverWritten) {
  // Every fetch of the package gets bytes the signature does not cover. The error lists each
  // source tried with its reason, and the updates folder is never created.
  server_.route("/pkg/Brelto_setup.exe", {200, "a tampered package"});
  auto failed = download("0.3.0");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to download the update from every source (" + package_url_ +
                                ": the signature does not match the package)");
  EXPECT_FALSE(fs::exists(cache_.path() / "updates"));
  EXPECT_FALSE(holding());
}

TEST_F(AppUpdateCommandsTest, InstallNowRunsTheInstallerOnceAndAFailedInstallKeepsTheUpdate) {
  // Installing before any download is refused. Below, one failing install and one succeeding
  // install leave two records, and the success drops the held update, so a third call is refused
  // again.
  EXPECT_EQ(run("install_downloaded_app_update"), Result<std::string>(fail("No update has been downloaded yet")));
  ASSERT_EQ(download("0.3.0"), "null");

  app_.install_failure = "the installer could not start";
  EXPECT_EQ(run("install_downloaded_app_update"),
            Result<std::string>(fail("Failed to install update: the installer could not start")));
  EXPECT_TRUE(holding());
  app_.install_failure.reset();
  EXPECT_EQ(run("install_downloaded_app_update"), "null");
  ASSERT_EQ(app_.installs.size(), 2u);
  const auto record = json::Value::parse(app_.installs.back());
  const std::string path = (cache_.path() / "updates" / "Brelto_setup.exe").string();
  EXPECT_EQ(record["install_update"]["version"], "0.3.0");
  EXPECT_EQ(record["install_update"]["bytes"], package_.size());
  // The installer runs as the saved package's path followed by /P.
  EXPECT_EQ(record["install_update"]["command"], json::Value::array({path, "/P"}));
  EXPECT_EQ(run("install_downloaded_app_update"), Result<std::string>(fail("No update has been downloaded yet")));
}

TEST_F(AppUpdateCommandsTest, APackageChangedOnDiskIsRefusedAndDropped) {
  // Each case downloads again, changes the saved package, then expects the install to be refused
  // and the held update dropped; no installer ever runs.
  const fs::path saved = cache_.path() / "updates" / "Brelto_setup.exe";
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string error_start;
  };
  // The last case keeps the size but changes the bytes, showing that the install compares the
  // content with the verified package and not only its length.
  const std::vector<Case> cases = {
      {"deleted", [&] { fs::remove(saved); }, "The downloaded update could not be read: "},
      {"truncated", [&] { test_support::write_text_file(saved, "installer"); },
       "The downloaded update is 9 bytes, not the " + std::to_string(package_.size())},
      {"same size, other bytes",
       [&] { test_support::write_text_file(saved, std::string(package_.size(), 'e')); },
       "The downloaded update is no longer the package that was verified"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(download("0.3.0"), "null") << c.name;
    c.change();
    auto refused = run("install_downloaded_app_update");
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().rfind(c.error_start, 0), 0u) << c.name << ": " << refused.error();
    EXPECT_FALSE(holding()) << c.name;
  }
  EXPECT_TRUE(app_.installs.empty());
}

TEST_F(AppUpdateCommandsTest, ThePackageCommandAlwaysRefusesAndArgumentsAreTheDispatchers) {
  // download_app_update_package is refused whatever its arguments. A missing onEvent is refused by
  // argument checking before the body runs, and neither call fetches the package.
  EXPECT_EQ(run("download_app_update_package", {{"expectedVersion", "1"}, {"onEvent", {{"channel", 1}}}}),
            Result<std::string>(fail("This platform downloads updates through download_app_update and installs "
                                     "them through install_downloaded_app_update")));
  EXPECT_EQ(run("download_app_update", {{"expectedVersion", "0.3.0"}}),
            Result<std::string>(fail("invalid args `onEvent` for command `download_app_update`: command "
                                     "download_app_update missing required key onEvent")));
  EXPECT_EQ(package_requests(), 0u);
}

}  // namespace
}  // namespace brelto::commands
