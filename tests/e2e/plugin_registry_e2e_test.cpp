// The registry and network commands through the real executable: a staged
// archive in the cache folder discarded (and nothing outside it), and
// plugins' network requests refused before anything is sent: another
// scheme, a header the host owns, this machine's own addresses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/host_session.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::write_text_file;

// Each test gets a fresh Sandbox and a host session started inside it. sandbox_ is declared above
// host_, so it is built first and outlives the session.
class PluginRegistryE2e : public ::testing::Test {
 protected:
  // The staging folder sits under the sandbox home's cache folder. Its parent is where the test
  // puts an archive that must survive a discard.
  fs::path staging() const { return sandbox_.home() / ".cache" / "com.brelto.app" / "plugin-staging"; }

  Sandbox sandbox_;
  HostSession host_{sandbox_};
};

TEST_F(PluginRegistryE2e, DiscardsOnlyStagedArchives) {
  write_text_file(staging() / "acme-1.0-0123456789abcdef.zip", "zip");
  write_text_file(staging().parent_path() / "keep.zip", "zip");
  const std::string staged = (staging() / "acme-1.0-0123456789abcdef.zip").string();
  // An archive directly inside the staging folder is discarded with a null ok, and the file is
  // gone.
  EXPECT_EQ(host_.call("discard_staged_plugin", Json{{"path", staged}})["ok"], nullptr);
  EXPECT_FALSE(fs::exists(staged));
  // This path begins with the staging folder as text but goes up through "..", so it names the
  // cache folder's keep.zip. The error quotes the path exactly as it was given.
  const std::string outside = (staging() / ".." / "keep.zip").string();
  EXPECT_EQ(host_.call("discard_staged_plugin", Json{{"path", outside}}).value("error", ""),
            "brelto:plugin-registry:outside-staging: \"" + outside + "\" is not a staged archive");
  EXPECT_TRUE(fs::exists(staging().parent_path() / "keep.zip"));
}

TEST_F(PluginRegistryE2e, NetworkRequestsOutsideTheRulesAreNotSent) {
  // Every connection is answered with "ok". The server's recorded requests show whether any
  // refused request reached it anyway.
  test_support::LoopbackHttpServer server([](test_support::LoopbackConnection& connection) {
    connection.respond(200, {{"Content-Length", "2"}}, "ok");
  });
  const std::string local = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  struct Case {
    Json request;
    std::string error_start;
  };
  // Each request is paired with the start of its expected error. " Host " comes back trimmed and
  // lowercased. Both loopback cases point at the live server, so a request that slipped through
  // would be recorded.
  const std::vector<Case> cases = {
      {Json{{"url", "ftp://example.com/"}}, "brelto:plugin-net:bad-scheme: only http and https are allowed, not \"ftp\""},
      {Json{{"url", "https://example.com/"}, {"headers", {{" Host ", "x"}}}},
       "brelto:plugin-net:bad-header: \"host\" is set by the host, not by a plugin"},
      {Json{{"url", local}}, "brelto:plugin-net:request: 127.0.0.1 is a local or private address"},
      {Json{{"url", "http://localhost:" + std::to_string(server.port()) + "/"}},
       "brelto:plugin-net:request: localhost is a local or private address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Json reply = host_.call("plugin_net_request", Json{{"pluginId", "acme"}, {"request", c.request}});
    // rfind with position 0 matches only at the start, so this checks a prefix. A reply without an
    // error yields an empty string, which fails.
    EXPECT_EQ(reply.value("error", "").rfind(c.error_start, 0), 0u) << reply.dump();
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace brelto::e2e
