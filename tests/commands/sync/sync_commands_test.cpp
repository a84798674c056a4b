// The sync commands through the registry: the settings saved and read back,
// the WebDAV probe against a scripted server on 127.0.0.1, switching off,
// and the pass and the connection test when nothing can be opened.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../command_fixture.hpp"
#include "support/loopback_http_server.hpp"
#include "sync/sync_secrets.hpp"
#include "sync/webdav/webdav_backend.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;

// A WebDAV server that answers each method and path from a table (404 for
// what it does not know), and remembers what it was asked.
class ScriptedDav {
 public:
  // Answers map "METHOD target" to a status code.
  explicit ScriptedDav(std::map<std::string, int> answers) : answers_(std::move(answers)) {}

  // The URL has no trailing slash, so callers append paths starting with one.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  // Returns "METHOD target" for each request, in the order the server received them.
  std::vector<std::string> asked() {
    std::vector<std::string> lines;
    for (const auto& request : server_.requests()) lines.push_back(request.method + " " + request.target);
    return lines;
  }
  std::vector<test_support::LoopbackRequest> requests() { return server_.requests(); }

 private:
  // The handler writes to answers_ as well as reading it, so every access happens under this
  // mutex.
  std::mutex mutex_;
  std::map<std::string, int> answers_;
  // server_ is declared after mutex_ and answers_, so both are constructed before it and destroyed
  // after it.
  test_support::LoopbackHttpServer server_{[this](test_support::LoopbackConnection& connection) {
    const auto& request = connection.request();
    int status = 404;
    {
      const std::lock_guard lock(mutex_);
      const auto it = answers_.find(request.method + " " + request.target);
      if (it != answers_.end()) status = it->second;
      // A folder made is there for the next look.
      if (request.method == "MKCOL" && status == 201) answers_["PROPFIND " + request.target] = 207;
    }
    // Every answer has an empty body.
    connection.respond(status, {{"Content-Length", "0"}});
  }};
};

class SyncCommands : public CommandTest {
 protected:
  // Both vaults are set up, active_ and other_.
  SyncCommands() { use(Vaults::kBoth); }

  fs::path config_file() const { return active_ / ".brelto-sync" / "config.json"; }
  // A failed lookup comes back as "error: " plus its text, so it shows up as a mismatch in
  // EXPECT_EQ instead of stopping the test.
  std::string secret(std::string_view name) {
    auto value = sync::get_sync_secret(active_.string(), name);
    return value ? *value : "error: " + value.error().display();
  }
  // Fills in vaultPath with active_ unless the request names its own vault, then wraps the whole
  // request under the "request" argument.
  Result<std::string> configure(Json request) {
    if (!request.contains("vaultPath")) request["vaultPath"] = active_.string();
    return run("sync_configure", Json{{"request", request}});
  }
  // Builds the {status, message} JSON that sync_configure and sync_test_connection reply with.
  static Result<std::string> status(std::string_view status, std::string_view message) {
    return Json{{"status", status}, {"message", message}}.dump();
  }

  test_support::ScopedEnvVar data_home_{"XDG_DATA_HOME", (config_.root() / "data").string()};
};

TEST_F(SyncCommands, S3SettingsAreSavedTrimmedAndReadBackWithoutTheSecret) {
  // A vault that was never configured reads back as not configured, with every string empty.
  EXPECT_EQ(run("sync_get_config", {{"vaultPath", active_.string()}}),
            Result<std::string>(R"({"configured":false,"backend":"","endpoint":"","prefix":"","username":"",)"
                                R"("region":"","bucket":"","accessKey":""})"));
  // Each setting is trimmed, including an ideographic space and a tab. The secret key is kept
  // exactly as given, and the password on an S3 request is dropped.
  EXPECT_EQ(configure({{"backend", "s3"},
                       {"endpoint", " http://127.0.0.1:9/ "},
                       {"prefix", "\u3000vaults/a/ "},
                       {"region", " eu-west-1"},
                       {"bucket", "notes\t"},
                       {"accessKey", " AKID "},
                       {"secretKey", " s3cr3t "},
                       {"password", "unused"},
                       {"username", " u "}}),
            status("ok", "S3 configuration saved (connection tested on first sync)"));
  const auto reply = run("sync_get_config", {{"vaultPath", active_.string()}});
  EXPECT_EQ(reply, Result<std::string>(R"({"configured":true,"backend":"s3","endpoint":"http://127.0.0.1:9/",)"
                                       R"("prefix":"vaults/a/","username":"u","region":"eu-west-1",)"
                                       R"("bucket":"notes","accessKey":"AKID"})"));
  // The spaces around the secret key survive.
  EXPECT_EQ(secret(sync::kS3SecretKeySecret), " s3cr3t ");
  EXPECT_EQ(secret(sync::kWebDavPasswordSecret), "");
  // Neither the secret key nor the dropped password appears in config.json or in the get_config
  // reply.
  for (const auto& text : {test_support::read_text_file(config_file()), *reply}) {
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(text.find("unused"), std::string::npos);
  }
  // An empty secret key removes the stored one.
  EXPECT_EQ(configure({{"backend", "s3"}, {"endpoint", "http://127.0.0.1:9"}, {"bucket", "b"}, {"accessKey", "k"}}),
            status("ok", "S3 configuration saved (connection tested on first sync)"));
  EXPECT_EQ(secret(sync::kS3SecretKeySecret), "");
}

TEST_F(SyncCommands, TheRequestIsReadStrictly) {
  // The request may be an object or an array. An array longer than ten elements, a bare string, or
  // fields of the wrong type are all refused.
  const std::vector<std::pair<Json, std::string>> refused = {
      {Json::object(), "missing field `vaultPath`"},
      {Json{{"backend", "s3"}}, "missing field `vaultPath`"},
      {Json{{"vaultPath", active_.string()}}, "missing field `backend`"},
      {Json{{"vaultPath", active_.string()}, {"backend", "s3"}, {"endpoint", nullptr}}, "invalid type: unit value, expected a string"},
      {Json{{"vaultPath", active_.string()}, {"backend", "s3"}, {"bucket", 5}}, "invalid type: integer `5`"},
      {Json::array({active_.string()}), "invalid length 1, expected struct SyncConfigureRequest with 10 elements"},
      {Json("s3"), "invalid type: string"},
      {Json::array({active_.string(), "s3", "", "", "", "", "", "", "", "", "eleventh"}), "invalid length 11"},
  };
  for (const auto& [request, cause] : refused) {
    auto reply = run("sync_configure", Json{{"request", request}});
    ASSERT_FALSE(reply) << request.dump();
    EXPECT_NE(reply.error().find(cause), std::string::npos) << reply.error();
  }
  // No refused request created the sync folder.
  EXPECT_FALSE(fs::exists(active_ / ".brelto-sync"));
  // Only the vault and the backend are needed; the array form takes the fields in order.
  EXPECT_EQ(configure({{"backend", "webdav"}}), status("error", "configuration error: WebDAV endpoint is empty"));
  // Nine elements are enough here; the eighth and ninth give the bucket and the access key.
  EXPECT_EQ(run("sync_configure",
                Json{{"request", Json::array({active_.string(), "s3", "http://127.0.0.1:9", "", "", "", "", "b", "k"})}}),
            status("ok", "S3 configuration saved (connection tested on first sync)"));
}

TEST_F(SyncCommands, AnUnknownBackendWritesNothing) {
  // Backend names must match exactly: a space, S3 and WebDAV are all unknown.
  for (const char* backend : {" ", "S3", "WebDAV"}) {
    EXPECT_EQ(configure({{"backend", backend}, {"endpoint", "http://127.0.0.1:9"}, {"bucket", "b"}, {"accessKey", "k"}}),
              status("error", std::string("configuration error: unknown backend: ") + backend));
  }
  // An unknown backend writes neither the sync settings nor the secrets file.
  EXPECT_FALSE(fs::exists(active_ / ".brelto-sync"));
  EXPECT_FALSE(fs::exists(config_.file("sync-secrets.json")));
}

TEST_F(SyncCommands, SwitchingOffRemovesTheSettingsAndBothSecretsAndKeepsTheState) {
  // The probe finds the endpoint root, so the WebDAV settings are saved with the password.
  ScriptedDav dav({{"PROPFIND /", 207}});
  ASSERT_EQ(configure({{"backend", "webdav"}, {"endpoint", dav.url()}, {"username", "u"}, {"password", "pw"}}),
            status("ok", "WebDAV connection verified"));
  ASSERT_EQ(configure({{"backend", "s3"}, {"endpoint", "http://127.0.0.1:9"}, {"bucket", "b"}, {"accessKey", "k"},
                       {"secretKey", "sk"}}),
            status("ok", "S3 configuration saved (connection tested on first sync)"));
  // Switching backends keeps the other backend's secret.
  EXPECT_EQ(secret(sync::kWebDavPasswordSecret), "pw");
  // Stands in for sync state that switching off must leave in place.
  test_support::write_text_file(active_ / ".brelto-sync" / "state.json", "{}");
  // An empty backend switches sync off whatever else the request holds.
  EXPECT_EQ(configure({{"backend", ""}, {"endpoint", "x"}, {"bucket", "y"}, {"password", "z"}}),
            status("ok", "sync disabled"));
  EXPECT_FALSE(fs::exists(config_file()));
  EXPECT_TRUE(fs::exists(active_ / ".brelto-sync" / "state.json"));
  EXPECT_EQ(secret(sync::kWebDavPasswordSecret), "");
  EXPECT_EQ(secret(sync::kS3SecretKeySecret), "");
  // Also for a vault that was never configured.
  EXPECT_EQ(configure({{"vaultPath", other_.string()}, {"backend", ""}}), status("ok", "sync disabled"));
  // After switching off, sync_now reports that no backend is configured and returns empty file
  // lists.
  EXPECT_EQ(run("sync_now", {{"vaultPath", active_.string()}}),
            Result<std::string>(R"j({"status":"error","message":"Sync backend not configured (backend=)",)j"
                                R"("pulledFiles":[],"pushedFiles":[],"conflictFiles":[]})"));
  EXPECT_EQ(run("sync_test_connection", {{"vaultPath", active_.string()}}),
            status("error", "Sync backend not configured (backend=)"));
}

// One case of the WebDAV probe: what the server answers, what the reply
// says, and every request it got in order.
struct ProbeCase {
  // Maps "METHOD path" to the status the server answers with.
  std::map<std::string, int> answers;
  std::string prefix;
  // A {url} placeholder is replaced by the server URL. A message ending in ": " is compared only
  // as a prefix.
  std::string message;
  std::vector<std::string> asked;
  // Whether config.json and the password end up stored.
  bool saved;
};

TEST_F(SyncCommands, TheWebDavProbeMakesTheFolderOrSaysWhatIsWrong) {
  // The endpoint's trailing slashes are dropped and the prefix is trimmed of spaces and slashes,
  // so every path starts at /dav. A status of 200 counts as success, just like 207. When the
  // prefix folder is missing, the probe looks at the endpoint itself. A 404 there means path not
  // found; a 401 on either look, or a 403 on the endpoint, means authentication failed. Other
  // codes, such as 405 and 204, are network errors.
  const std::vector<ProbeCase> cases = {
      {{{"PROPFIND /dav/notes", 207}}, "notes", "WebDAV connection verified", {"PROPFIND /dav/notes"}, true},
      {{{"PROPFIND /dav/notes", 200}}, " /notes/ ", "WebDAV connection verified", {"PROPFIND /dav/notes"}, true},
      // The endpoint is there, the two folders are not: made outermost first.
      {{{"PROPFIND /dav", 207}, {"MKCOL /dav/a", 201}, {"MKCOL /dav/a/b", 201}},
       "a/b",
       "WebDAV connection verified",
       {"PROPFIND /dav/a/b", "PROPFIND /dav", "MKCOL /dav/a", "MKCOL /dav/a/b", "PROPFIND /dav/a/b"},
       true},
      // A folder that cannot be made ends the probe.
      {{{"PROPFIND /dav", 207}, {"MKCOL /dav/a", 507}},
       "a",
       "network error: ",
       {"PROPFIND /dav/a", "PROPFIND /dav", "MKCOL /dav/a"},
       false},
      {{}, "a", "configuration error: WebDAV path not found: {url}/dav", {"PROPFIND /dav/a", "PROPFIND /dav"}, false},
      {{{"PROPFIND /dav/a", 401}}, "a", "configuration error: WebDAV authentication failed", {"PROPFIND /dav/a"}, false},
      {{{"PROPFIND /dav/a", 404}, {"PROPFIND /dav", 403}},
       "a",
       "configuration error: WebDAV authentication failed",
       {"PROPFIND /dav/a", "PROPFIND /dav"},
       false},
      {{{"PROPFIND /dav/a", 405}}, "a", "network error: PROPFIND failed with 405", {"PROPFIND /dav/a"}, false},
      {{{"PROPFIND /dav/a", 204}}, "a", "network error: PROPFIND failed with 204", {"PROPFIND /dav/a"}, false},
  };
  for (const auto& c : cases) {
    // Each case starts with no sync settings and an empty stored password.
    fs::remove_all(active_ / ".brelto-sync");
    ASSERT_TRUE(sync::set_sync_secret(active_.string(), sync::kWebDavPasswordSecret, ""));
    ScriptedDav dav(c.answers);
    std::string expected = c.message;
    // The placeholder is exactly five characters long.
    if (auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, dav.url());
    // The endpoint ends in two slashes; the expected request paths show them removed.
    const auto reply = configure(
        {{"backend", "webdav"}, {"endpoint", dav.url() + "/dav//"}, {"prefix", c.prefix}, {"username", "ann"}, {"password", "pw"}});
    ASSERT_TRUE(reply) << reply.error();
    const auto parsed = Json::parse(*reply);
    EXPECT_EQ(parsed["status"], c.saved ? "ok" : "error") << c.prefix;
    // The MKCOL's own text follows its prefix.
    if (expected.ends_with(": ")) {
      EXPECT_TRUE(parsed["message"].get<std::string>().starts_with(expected)) << *reply;
    } else {
      EXPECT_EQ(parsed["message"], expected) << c.prefix;
    }
    EXPECT_EQ(dav.asked(), c.asked) << c.prefix;
    EXPECT_EQ(fs::exists(config_file()), c.saved) << c.prefix;
    // The password is stored only when the probe succeeds.
    EXPECT_EQ(secret(sync::kWebDavPasswordSecret), c.saved ? "pw" : "") << c.prefix;
  }
}

TEST_F(SyncCommands, AFailedProbeKeepsTheStoredPassword) {
  ScriptedDav good({{"PROPFIND /", 207}});
  ASSERT_EQ(configure({{"backend", "webdav"}, {"endpoint", good.url()}, {"username", "u"}, {"password", "pw"}}),
            status("ok", "WebDAV connection verified"));
  // Keeps the saved settings to show that the failed attempt leaves them byte for byte.
  const std::string saved = test_support::read_text_file(config_file());
  // An empty password sends no credentials; the server wants them.
  ScriptedDav wants_login({{"PROPFIND /", 401}});
  // This request has no password, so the probe goes out without credentials, and the 401 ends it.
  EXPECT_EQ(configure({{"backend", "webdav"}, {"endpoint", wants_login.url()}, {"username", "u"}}),
            status("error", "configuration error: WebDAV authentication failed"));
  ASSERT_EQ(wants_login.requests().size(), 1u);
  // Header names are looked up in lowercase.
  EXPECT_FALSE(wants_login.requests()[0].headers.contains("authorization"));
  EXPECT_EQ(test_support::read_text_file(config_file()), saved);
  // The failed probe overwrote neither the settings nor the earlier password.
  EXPECT_EQ(secret(sync::kWebDavPasswordSecret), "pw");
}

TEST_F(SyncCommands, TheConnectionTestFetchesTheManifestOnly) {
  // A missing manifest still counts as a reachable store.
  ScriptedDav dav({{"PROPFIND /r", 207}, {"GET /r/manifest.json", 404}});
  ASSERT_EQ(configure({{"backend", "webdav"}, {"endpoint", dav.url()}, {"prefix", "r"}, {"username", "u"}, {"password", "pw"}}),
            status("ok", "WebDAV connection verified"));
  EXPECT_EQ(run("sync_test_connection", {{"vaultPath", active_.string()}}), status("ok", "connection verified"));
  const auto requests = dav.requests();
  // The connection test sends exactly one request after the probe: a GET of the manifest under the
  // prefix.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method + " " + requests[1].target, "GET /r/manifest.json");
  // The connection test sends Basic authorization built from the saved username and password.
  EXPECT_EQ(requests[1].headers.at("authorization"), "Basic dTpwdw==");

  // Saved with no username or password; a 500 on the manifest turns into a network error.
  ScriptedDav refusing({{"PROPFIND /", 207}, {"GET /manifest.json", 500}});
  ASSERT_EQ(configure({{"backend", "webdav"}, {"endpoint", refusing.url()}}), status("ok", "WebDAV connection verified"));
  const auto reply = run("sync_test_connection", {{"vaultPath", active_.string()}});
  ASSERT_TRUE(reply);
  const auto parsed = Json::parse(*reply);
  EXPECT_EQ(parsed["status"], "error");
  EXPECT_TRUE(parsed["message"].get<std::string>().starts_with("network error: ")) << *reply;
}

// The probe passes, then config.json cannot be written: the system's text
// alone, and no secret is stored.
TEST_F(SyncCommands, ASettingsFileThatCannotBeWrittenSavesNothing) {
  ScriptedDav dav({{"PROPFIND /", 207}});
  // A plain file sits where the .brelto-sync folder should go.
  test_support::write_text_file(active_ / ".brelto-sync", "a file where the folder goes");
  EXPECT_EQ(configure({{"backend", "webdav"}, {"endpoint", dav.url()}, {"username", "u"}, {"password", "pw"}}),
            status("error", "Not a directory"));
  // The probe ran first, and only writing the settings failed.
  EXPECT_EQ(dav.asked(), std::vector<std::string>{"PROPFIND /"});
  // Because saving failed, the password was not stored.
  EXPECT_EQ(secret(sync::kWebDavPasswordSecret), "");
}

// Basic authentication shows the password to everyone on the way: plain
// http is refused but to this computer, before any request.
TEST_F(SyncCommands, APasswordIsNeverSentOverPlainHttpToAnotherComputer) {
  // Plain http to a non-local host is refused before any request, and nothing is written.
  EXPECT_EQ(configure({{"backend", "webdav"}, {"endpoint", "http://192.0.2.1/dav"}, {"username", "u"}, {"password", "pw"}}),
            status("error", "configuration error: " + std::string(sync::kWebDavPlainHttpRefused)));
  EXPECT_FALSE(fs::exists(active_ / ".brelto-sync"));
  EXPECT_EQ(secret(sync::kWebDavPasswordSecret), "");
}

TEST_F(SyncCommands, TheTildeFormNamesTheSameVaultForEveryCommand) {
  const fs::path in_home = config_.home() / "Notes";
  fs::create_directories(in_home);
  // The vault is registered by its full path, not by the ~ form.
  register_vaults({in_home.string()}, in_home.string());
  // The ~ form resolves to the registered folder, so the settings and the secret land under the
  // full path.
  EXPECT_EQ(configure({{"vaultPath", "~/Notes"}, {"backend", "s3"}, {"endpoint", "http://127.0.0.1:9"},
                       {"bucket", "b"}, {"accessKey", "k"}, {"secretKey", "sk"}}),
            status("ok", "S3 configuration saved (connection tested on first sync)"));
  EXPECT_TRUE(fs::is_regular_file(in_home / ".brelto-sync" / "config.json"));
  const auto stored = sync::get_sync_secret(in_home.string(), sync::kS3SecretKeySecret);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, "sk");
  // Nothing listens on port 9: the settings were found, the store was not.
  for (const char* command : {"sync_test_connection", "sync_now"}) {
    // Both commands accept the ~ form and get past reading the settings.
    const auto reply = run(command, {{"vaultPath", "~/Notes"}});
    ASSERT_TRUE(reply) << reply.error();
    const auto parsed = Json::parse(*reply);
    EXPECT_EQ(parsed["status"], "error") << command;
    EXPECT_TRUE(parsed["message"].get<std::string>().starts_with("network error: ")) << *reply;
  }
}

TEST_F(SyncCommands, GetConfigTakesTheTildeForm) {
  const fs::path in_home = config_.home() / "Notes" / ".brelto-sync" / "config.json";
  // The settings file is written directly into the folder that ~/Notes names.
  test_support::write_text_file(in_home, R"({"configured":true,"backend":"webdav","endpoint":"e","prefix":"p",)"
                                         R"("username":"u","region":"","bucket":"","accessKey":""})");
  EXPECT_EQ(run("sync_get_config", {{"vaultPath", "~/Notes"}}),
            Result<std::string>(R"({"configured":true,"backend":"webdav","endpoint":"e","prefix":"p","username":"u",)"
                                R"("region":"","bucket":"","accessKey":""})"));
  // A missing vaultPath, or one that is not a string, makes each command fail outright.
  EXPECT_FALSE(run("sync_get_config", Json::object()));
  EXPECT_FALSE(run("sync_now", Json::object()));
  EXPECT_FALSE(run("sync_test_connection", {{"vaultPath", 5}}));
}

}  // namespace
}  // namespace brelto::commands::testing
