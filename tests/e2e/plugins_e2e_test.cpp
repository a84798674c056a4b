// Plugins through the real executable: a folder picked in the dialog over
// the channel, installed, listed, served through the breltoplugin scheme,
// the watcher telling the page, and removed; a path the page names without
// a pick is not installed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/host_session.hpp"
#include "support/temp_folder.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::write_text_file;

// Each test gets its own sandbox and host, built in declaration order.
class PluginsE2e : public ::testing::Test {
 protected:
  // This is the install root under the sandbox's data folder; list_installed_plugins reports it as
  // "root".
  fs::path plugins() const { return sandbox_.home() / ".local" / "share" / "com.brelto.app" / "plugins"; }

  // The first "plugins-changed" payload, passing over every other line.
  Json next_plugins_changed() {
    // Lines the session already buffered while waiting for other replies are searched first. An
    // event that arrived ahead of a reply is not lost that way.
    for (const Json& line : host_.take_other_lines()) {
      if (line.value("event", "") == "plugins-changed") return line["payload"];
    }
    // After that, new lines are read until the event appears. A null or empty line returns a null
    // Json, so the caller's contains("id") check fails.
    for (;;) {
      Json line = host_.next();
      if (line.is_null() || line.empty()) return Json();
      if (line.value("event", "") == "plugins-changed") return line["payload"];
    }
  }

  Sandbox sandbox_;
  HostSession host_{sandbox_};
};

TEST_F(PluginsE2e, APickedFolderIsInstalledServedWatchedAndRemoved) {
  const fs::path src = sandbox_.root() / "acme-src";
  write_text_file(src / "manifest.json", R"({"id":"acme","name":"Acme"})");
  write_text_file(src / "main.js", "export default 1;");

  // Named by the page alone, the folder is not installed.
  Json refused = host_.call("install_plugin", Json{{"source", src.string()}});
  // Without a pick in the dialog, the same source is refused; only the error's prefix is checked.
  EXPECT_EQ(refused.value("error", "").rfind("brelto:plugin:invalid-source: ", 0), 0u) << refused.dump();

  // This is sent by hand rather than through call, because the host asks for a dialog before it
  // replies to id 301.
  host_.send(Json{{"id", 301}, {"cmd", "pick_plugin_source"}, {"args", Json{{"kind", "folder"}}}});
  Json dialog = host_.next();
  ASSERT_EQ(dialog.value("dialog", ""), "pick_folder") << dialog.dump();
  // The answer names the dialog by the id the host gave. Its path becomes the ok value of the 301
  // reply.
  host_.send(Json{{"dialogAnswer", dialog["dialogId"]}, {"path", src.string()}});
  EXPECT_EQ(host_.next(), (Json{{"id", 301}, {"ok", src.string()}}));

  Json inspected = host_.call("inspect_plugin_source", Json{{"source", src.string()}});
  // Inspecting a folder reports its kind and the manifest text exactly as written.
  EXPECT_EQ(inspected["ok"], (Json{{"kind", "folder"}, {"manifestText", R"({"id":"acme","name":"Acme"})"}}));

  // Once the folder has been picked, the install that failed above succeeds.
  Json installed = host_.call("install_plugin", Json{{"source", src.string()}});
  ASSERT_TRUE(installed.contains("ok")) << installed.dump();
  EXPECT_EQ(installed["ok"]["id"], "acme");
  EXPECT_EQ(installed["ok"]["name"], "Acme");
  EXPECT_EQ(installed["ok"]["problem"], nullptr);
  EXPECT_EQ(test_support::names_in(plugins()), std::vector<std::string>{"acme"});
  // The watcher saw the install; its id may be null (staging first).
  EXPECT_TRUE(next_plugins_changed().contains("id"));

  Json listed = host_.call("list_installed_plugins");
  EXPECT_EQ(listed["ok"]["root"], plugins().string());
  ASSERT_EQ(listed["ok"]["plugins"].size(), 1u);
  EXPECT_EQ(listed["ok"]["plugins"][0]["id"], "acme");

  host_.send(Json{{"id", 302},
                  {"scheme", "breltoplugin"},
                  {"method", "GET"},
                  {"uri", "breltoplugin://localhost/acme/main.js?v=1"},
                  {"headers", Json{{"Origin", "https://page.localhost"}}},
                  {"body_base64", ""}});
  // Events such as plugins-changed may come before the response, so lines carrying "event" are
  // skipped until the reply with id 302.
  Json served = host_.next();
  while (served.contains("event")) served = host_.next();
  EXPECT_EQ(served["id"], 302);
  EXPECT_EQ(served["status"], 200);
  EXPECT_EQ(served["headers"]["Content-Type"], "text/javascript");
  // The request's Origin is echoed back as the allowed origin.
  EXPECT_EQ(served["headers"]["Access-Control-Allow-Origin"], "https://page.localhost");
  EXPECT_EQ(served["headers"]["Cache-Control"], "no-store");
  EXPECT_EQ(served["body_base64"], "ZXhwb3J0IGRlZmF1bHQgMTs=");

  // A ".." segment would leave the plugin's folder.
  host_.send(Json{{"id", 303}, {"scheme", "breltoplugin"}, {"method", "GET"},
                  {"uri", "breltoplugin://localhost/acme/../x"}, {"headers", Json::object()}, {"body_base64", ""}});
  served = host_.next();
  while (served.contains("event")) served = host_.next();
  // That request is answered 403. Since it sent no Origin, the allowed origin is "*".
  EXPECT_EQ(served["status"], 403);
  EXPECT_EQ(served["headers"]["Access-Control-Allow-Origin"], "*");

  Json removed = host_.call("uninstall_plugin", Json{{"id", "acme"}});
  // The whole reply is compared, reusing its own id because call chooses the id.
  EXPECT_EQ(removed, (Json{{"id", removed["id"]}, {"ok", nullptr}}));
  EXPECT_FALSE(fs::exists(plugins() / "acme"));
}

TEST(PluginsWatcherE2e, APluginsFolderThatCannotBeMadeLeavesTheAppRunningWithoutEvents) {
  Sandbox sandbox;
  const fs::path blocked = sandbox.home() / ".local" / "share" / "com.brelto.app" / "plugins";
  // A plain file sits where the plugins folder should be created, so creating it fails.
  write_text_file(blocked, "a file where the plugins folder belongs");
  HostSession host(sandbox);
  // Setup has run once the host is ready: its warning is in the log.
  const std::string log = test_support::read_text_file(sandbox.log_dir() / "brelto.log");
  // Only the text up to ": " is matched, because the reason that follows comes from the system.
  EXPECT_NE(log.find("Plugin watcher not started: could not create the plugin directory " + blocked.string() + ": "),
            std::string::npos)
      << log;
  Json listed = host.call("list_installed_plugins");
  // The app still answers the listing command, with an io error about that same path.
  EXPECT_EQ(listed.value("error", "").rfind("brelto:plugin:io: could not read " + blocked.string(), 0), 0u)
      << listed.dump();
  host.send(Json{{"quit", true}});
  // After quit, every line left over is checked; none is a plugins-changed event.
  for (const Json& line : host.take_other_lines()) EXPECT_NE(line.value("event", ""), "plugins-changed");
  EXPECT_EQ(host.wait_exit(), 0);
}

}  // namespace
}  // namespace brelto::e2e
