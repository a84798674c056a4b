// The update downloaded earlier is installed as the app exits, but only
// while its package is still the one that was verified.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "platform/headless_host.hpp"
#include "shell/app_state.hpp"
#include "shell/desktop_runtime/run_events.hpp"
#include "shell/desktop_runtime/ws_bridge_child.hpp"
#include "shell/window_state/main_window_frame_state.hpp"
#include "shell/desktop_runtime/shell_app_run.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::shell {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Each test gets its own temporary folder for the package and its own log capture; `held()` must
// be called before any change to the package, because the tests change the bytes that `held()`
// just wrote and verified.
class ExitUpdateInstallTest : public ::testing::Test {
 protected:
  // Writes the package and describes exactly those bytes: 18 is the length of "verified
  // installer", and the hash is taken of the same text, so the description matches the file until
  // something changes it.
  app_updater::DownloadedUpdate held() {
    test_support::write_text_file(package_, "verified installer");
    app_updater::DownloadedUpdate update;
    update.version = "0.3.0";
    update.path = package_;
    update.size = 18;
    update.sha256 = sha256_hex("verified installer");
    return update;
  }

  // Every output line of an application that starts holding `pending` and
  // is told to quit.
  std::vector<Json> quit_with(std::optional<app_updater::DownloadedUpdate> pending,
                              const std::function<void()>& before_quit = {}) {
    // `before_quit` runs inside the feed step, so it runs after the app was built holding the
    // update but before the quit line is submitted, which is when the package is checked.
    return testing::run_shell_app(AppUpdateState{std::move(pending)}, {}, [&](platform::HeadlessApp&) {
      if (before_quit) before_quit();
    });
  }

  // Collects the payload of every output line carrying an `install_update` key, so the tests can
  // count install attempts as well as read them.
  static std::vector<Json> installs(const std::vector<Json>& lines) {
    std::vector<Json> found;
    for (const auto& line : lines) {
      if (line.contains("install_update")) found.push_back(line["install_update"]);
    }
    return found;
  }

  test_support::TempFolder temp_{"brelto-exit-update"};
  // The file that `held()` writes and the change cases delete or overwrite.
  fs::path package_ = temp_.path() / "updates" / "Brelto_0.3.0_x64-setup.exe";
  test_support::ScopedLogCapture logs_;
};

TEST_F(ExitUpdateInstallTest, AnIntactPackageIsInstalledBeforeTheProcessEnds) {
  auto lines = quit_with(held());
  auto installed = installs(lines);
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0]["version"], "0.3.0");
  // The install command is the package path followed by the single argument "/P".
  EXPECT_EQ(installed[0]["command"], Json::array({package_.string(), "/P"}));
  // The exit line comes last, so the install was reported before the process ended.
  EXPECT_TRUE(lines.back().contains("exit"));
  EXPECT_EQ(logs_.messages("brelto_lib::app_updater"), std::vector<std::string>{"installing update 0.3.0 as the app exits"});
}

TEST_F(ExitUpdateInstallTest, AMissingOrChangedPackageIsNotInstalled) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // "tampered installer" is also 18 characters, so only the hash can catch it; the grown text is
  // caught by its size as well.
  const std::vector<Case> cases = {
      {"deleted", [&] { fs::remove(package_); }},
      {"same size, other bytes", [&] { test_support::write_text_file(package_, "tampered installer"); }},
      {"grown", [&] { test_support::write_text_file(package_, "verified installer, and more"); }},
  };
  for (const auto& c : cases) {
    // Takes away the messages of the earlier case, so the comparison below sees only this one.
    logs_.take();
    auto lines = quit_with(held(), c.change);
    EXPECT_TRUE(installs(lines).empty()) << c.name;
    EXPECT_EQ(logs_.messages("brelto_lib::app_updater"),
              std::vector<std::string>{"the downloaded update could not be read, so the app exits without it"})
        << c.name;
  }
}

TEST_F(ExitUpdateInstallTest, NothingHeldNothingInstalled) {
  // With no update held, there is no install line and the updater logs nothing at all.
  EXPECT_TRUE(installs(quit_with(std::nullopt)).empty());
  EXPECT_TRUE(logs_.messages("brelto_lib::app_updater").empty());
}

}  // namespace
}  // namespace brelto::shell
