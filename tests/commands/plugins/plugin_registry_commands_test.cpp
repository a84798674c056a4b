// The registry and network commands through the registry of commands: the
// registry list in the page's shape, a staged archive that install_plugin
// then takes, discarding, the cache-folder error, and plugin_net_request's
// argument errors and refusals.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/page_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "plugins/plugin_source_approvals.hpp"
#include "plugins/registry/plugin_registry.hpp"
#include "support/bare_app.hpp"
#include "support/run_command.hpp"
#include "support/temp_folder.hpp"
#include "support/tls_loopback_server.hpp"
#include "support/zip_builder.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using test_support::TlsLoopbackServer;

// The test certificates are made once for the suite and shared by every test's TLS server. Each
// test points the plugin registry at its own loopback server and CA file through the test hooks,
// and sets the hooks back to nullopt on teardown.
class PluginRegistryCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certificates_ = new test_support::TestCertificates; }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }
  PluginRegistryCommandsTest() {
    register_page_commands(registry_);
    plugins::clear_plugin_source_approvals();
    // The registry URL is served by server_, and the CA file lets the client accept that server's
    // certificate.
    plugins::set_plugin_registry_test_hooks(
        plugins::PluginRegistryTestHooks{server_.url("/registry.json"), certificates_->ca_file().string()});
  }
  ~PluginRegistryCommandsTest() override {
    plugins::set_plugin_registry_test_hooks(std::nullopt);
    plugins::clear_plugin_source_approvals();
  }
  Result<std::string> run(std::string_view name, json::Value args, test_support::BareApp* app = nullptr) {
    return test_support::run_command(app ? *app : app_, registry_, name, std::move(args));
  }
  // Serves the registry document for a GET of /registry.json and a zip holding a manifest and
  // main.js for any other request. The registry entry's downloadUrl points back at this same
  // server.
  std::string answer(const std::string& head) {
    if (head.rfind("GET /registry.json ", 0) == 0) {
      return TlsLoopbackServer::response(
          200, R"({"version":1,"plugins":[{"id":"acme.tools","name":"Acme","version":"1.2.0","minAppVersion":"0.1",)"
               R"("downloadUrl":")" + server_.url("/acme.zip") + R"(","tags":["x"]}]})");
    }
    return TlsLoopbackServer::response(200, test_support::build_zip({{"manifest.json", R"({"id":"acme.tools","name":"Acme","version":"1.2.0"})"},
                                                                     {"main.js", "// plugin"}}));
  }

  static test_support::TestCertificates* certificates_;
  test_support::TempFolder temp_;
  // The handler captures this, but answer reads server_ only when a request arrives, after
  // construction has finished.
  TlsLoopbackServer server_{*certificates_, [this](const std::string& head) { return answer(head); }};
  dispatch::CommandRegistry registry_;
  // app_ knows both a data and a cache folder; no_folders_ knows neither.
  test_support::BareApp app_{platform::KnownFolders{.app_data = temp_.path() / "data", .app_cache = temp_.path() / "cache"}};
  test_support::BareApp no_folders_;
};
test_support::TestCertificates* PluginRegistryCommandsTest::certificates_ = nullptr;

TEST_F(PluginRegistryCommandsTest, TheRegistryReachesThePageWithEveryKey) {
  // Optional keys missing from the registry reach the page as null, and permissions as an empty
  // list; the registry's tags key is not passed on.
  EXPECT_EQ(run("fetch_plugin_registry", json::Value::object()),
            Result<std::string>(R"([{"id":"acme.tools","name":"Acme","version":"1.2.0","minAppVersion":"0.1","downloadUrl":")" +
                                server_.url("/acme.zip") +
                                R"(","author":null,"description":null,"homepage":null,"icon":null,"permissions":[],"releaseNotes":null}])"));
}

TEST_F(PluginRegistryCommandsTest, AStagedArchiveIsWhatInstallTakesAndDiscardForgetsIt) {
  // Staging downloads the archive into cache/plugin-staging under a file name that begins with the
  // id and version.
  auto staged = run("stage_plugin_update", json::Value{{"id", "acme.tools"}});
  ASSERT_TRUE(staged.has_value()) << staged.error();
  const auto reply = json::Value::parse(*staged);
  const std::string path = reply["path"].get<std::string>();
  EXPECT_EQ(reply["id"], "acme.tools");
  EXPECT_EQ(reply["version"], "1.2.0");
  EXPECT_EQ(fs::path(path).parent_path(), temp_.path() / "cache" / "plugin-staging");
  EXPECT_TRUE(fs::path(path).filename().string().starts_with("acme.tools-1.2.0-"));

  // install_plugin takes the staged path with no approve call, because staging approved it.
  auto installed = run("install_plugin", json::Value{{"source", path}});
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_TRUE(fs::exists(temp_.path() / "data" / "plugins" / "acme.tools" / "main.js"));

  // Discarding deletes the archive and its approval; a second discard of the same path still
  // replies null.
  EXPECT_EQ(run("discard_staged_plugin", json::Value{{"path", path}}), Result<std::string>("null"));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(plugins::is_approved_plugin_source(path));
  EXPECT_EQ(run("discard_staged_plugin", json::Value{{"path", path}}), Result<std::string>("null"));
  const std::string outside = (temp_.path() / "cache" / "other.zip").string();
  // A path inside the cache but outside plugin-staging is refused.
  EXPECT_EQ(run("discard_staged_plugin", json::Value{{"path", outside}}).error(),
            "brelto:plugin-registry:outside-staging: \"" + outside + "\" is not a staged archive");
  // Ids are looked up case-sensitively, so Acme.Tools is not found.
  EXPECT_EQ(run("stage_plugin_update", json::Value{{"id", "Acme.Tools"}}).error(),
            "brelto:plugin-registry:unknown-plugin: \"Acme.Tools\" is not in the registry");
}

TEST_F(PluginRegistryCommandsTest, NoCacheFolderNoDownload) {
  const std::string text = "brelto:plugin-registry:io: the app cache directory is unavailable: no per-user cache folder is known";
  // Both commands fail on the missing cache folder with the same text.
  EXPECT_EQ(run("stage_plugin_update", json::Value{{"id", "acme.tools"}}, &no_folders_).error(), text);
  EXPECT_EQ(run("discard_staged_plugin", json::Value{{"path", "/x"}}, &no_folders_).error(), text);
  // No request reached the server, so staging stopped before downloading.
  EXPECT_TRUE(server_.heads().empty());
}

TEST_F(PluginRegistryCommandsTest, NetworkRequestsAreCheckedBeforeAnythingIsSent) {
  // The scheme is checked before anything else.
  EXPECT_EQ(run("plugin_net_request", json::Value{{"pluginId", "p"}, {"request", {{"url", "ftp://x.test/"}}}}).error(),
            "brelto:plugin-net:bad-scheme: only http and https are allowed, not \"ftp\"");
  // The loopback server's own address is refused as local, so nothing is sent to it.
  EXPECT_EQ(run("plugin_net_request", json::Value{{"pluginId", "p"}, {"request", {{"url", server_.url("/")}}}})
                .error()
                .rfind("brelto:plugin-net:request: 127.0.0.1 is a local or private address", 0),
            0u);
  auto missing = run("plugin_net_request", json::Value{{"pluginId", "p"}, {"request", {{"method", "GET"}}}});
  ASSERT_FALSE(missing.has_value());
  // A request without a url fails while the arguments are being read.
  EXPECT_NE(missing.error().find("missing field `url`"), std::string::npos);
  // None of the three requests reached the server.
  EXPECT_TRUE(server_.heads().empty());
}

}  // namespace
}  // namespace brelto::commands
