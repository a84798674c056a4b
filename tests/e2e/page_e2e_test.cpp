// The embedded page through the real executable: its scheme answers, and
// headless Chromium loading it from a loopback endpoint that relays every
// request to the executable's channel.

#include <gtest/gtest.h>

#include <mutex>

#include "base/base64.hpp"
#include "page_data/embedded_page.hpp"
#include "platform/process.hpp"
#include "support/host_session.hpp"
#include "support/loopback_http_server.hpp"
#include "support/source_tree.hpp"
#include "support/temp_folder.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;

// Sends one page request and returns its answer line.
Json page_request(HostSession& host, const std::string& id, const std::string& uri) {
  // Waits for the line carrying this id and drops every other line it reads on the way. The loop
  // has no limit, so the caller depends on the host answering.
  host.send(Json{{"id", id}, {"scheme", "page"}, {"method", "GET"}, {"uri", uri}, {"headers", Json::object()}});
  while (true) {
    Json line = host.next();
    if (line.contains("id") && line["id"] == id) return line;
  }
}

// Counts occurrences, overlapping ones included, because each search starts one past the last
// match: "aaa" holds "aa" twice.
std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(PageE2E, AClientRouteIsAnsweredWithTheEntryPageAndItsPolicy) {
  Sandbox sandbox;
  HostSession host(sandbox);
  const auto manifest = Json::parse(page_data::page_manifest_json());
  const auto files = page_data::embedded_page_files();

  // A client route that matches no file is answered with /index.html.
  Json answer = page_request(host, "r1", "page://localhost/vault/some/route?x=1");
  ASSERT_EQ(answer["status"], 200) << answer.dump();
  EXPECT_EQ(base64_decode(answer["body_base64"].get<std::string>()), files.fetch_file("/index.html"));
  const std::string policy = answer["headers"]["Content-Security-Policy"];
  // The policy holds one 'sha256- entry per hash: the shared hashes plus the hash list that the
  // manifest keeps for /index.html.
  const std::size_t hashes = manifest["shared_hashes"].get<std::size_t>() + manifest["html_hashes"]["/index.html"].size();
  EXPECT_EQ(count_of(policy, "'sha256-"), hashes) << policy;
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline'"), std::string::npos);

  // This is an asset from the embedded build. It is served as JavaScript, and unlike the HTML it
  // carries no Content-Security-Policy header.
  Json script = page_request(host, "r2", "page://localhost/assets/index-Cx7Qm2Lp.js");
  ASSERT_EQ(script["status"], 200);
  EXPECT_EQ(script["headers"]["Content-Type"], "text/javascript");
  EXPECT_FALSE(script["headers"].contains("Content-Security-Policy"));

  // Closing stdin ends the session, and the process is expected to exit with 0.
  host.close_stdin();
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(PageE2E, ChromiumRunsTheHashedInlineScriptAndBlocksAnInjectedHandler) {
  const fs::path browser = test_support::source_tree() / "tests" / "e2e" / "browser";
  ASSERT_TRUE(fs::exists(browser / "node_modules" / "playwright-core"))
      << "scripts/install-deps.sh installs the browser driver";
  ASSERT_TRUE(fs::exists("/usr/bin/chromium")) << "scripts/install-deps.sh installs chromium";

  Sandbox sandbox;
  HostSession host(sandbox);
  // The lock serialises page_request calls made from the relay callback, because page_request
  // drops lines that carry other ids and next_id is shared between calls.
  std::mutex channel;
  int next_id = 0;
  // Every request goes to the executable as a page-scheme line, its answer back as HTTP.
  test_support::LoopbackHttpServer relay([&](test_support::LoopbackConnection& connection) {
    Json answer;
    {
      const std::lock_guard lock(channel);
      // The HTTP target is sent under the page scheme, and each relayed request gets its own http-
      // id.
      answer = page_request(host, "http-" + std::to_string(++next_id), "page://localhost" + connection.request().target);
    }
    std::vector<std::pair<std::string, std::string>> headers;
    for (auto& [name, value] : answer["headers"].items()) headers.emplace_back(name, value.get<std::string>());
    // Content-Length is taken from the decoded body, because the host's answer carries the body
    // only as base64.
    const std::string body = *base64_decode(answer["body_base64"].get<std::string>());
    headers.emplace_back("Content-Length", std::to_string(body.size()));
    connection.respond(answer["status"].get<int>(), headers, body);
  });

  // The Chromium profile lives in its own temporary folder.
  test_support::TempFolder profile{"brelto-chromium"};
  platform::ProcessOptions launch;
  const std::string url = "http://127.0.0.1:" + std::to_string(relay.port()) + "/notes/a-client-route";
  launch.argv = {"node", (browser / "check_page.mjs").string(), url, (profile.path() / "user-data").string()};
  launch.cwd = browser;
  // The script is given 90 seconds. run holds an error when the launch fails, and the exit status
  // is checked apart from that.
  auto run = platform::run_to_completion(launch, {}, std::chrono::seconds(90));
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->status.success()) << run->stderr_text << run->stdout_text;
  // The script prints one JSON report on stdout: the status and policy, then what the page loaded
  // and what the injected handler did.
  const Json report = Json::parse(run->stdout_text);

  EXPECT_EQ(report["status"], 200);
  ASSERT_TRUE(report["policy"].is_string());
  EXPECT_NE(report["policy"].get<std::string>().find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos);
  const Json& loaded = report["loaded"];
  // The hashed inline script ran: the theme was applied, the page became ready, the wasm compiled
  // and the editor label rendered, all with no policy violations.
  EXPECT_EQ(loaded["themeApplied"], true) << report.dump();
  EXPECT_EQ(loaded["theme"], "light");
  EXPECT_EQ(loaded["ready"], "yes") << report.dump();
  EXPECT_EQ(loaded["wasm"], "compiled");
  EXPECT_EQ(loaded["editor"], "编辑器");
  EXPECT_EQ(loaded["violations"], Json::array()) << report.dump();

  const Json& injected = report["injected"];
  // The injected handler never ran, and its one violation is reported under script-src-attr as
  // inline.
  EXPECT_EQ(injected["handlerRan"], false);
  ASSERT_EQ(injected["violations"].size(), 1u) << report.dump();
  EXPECT_EQ(injected["violations"][0]["directive"], "script-src-attr");
  EXPECT_EQ(injected["violations"][0]["blocked"], "inline");

  host.close_stdin();
  EXPECT_EQ(host.wait_exit(), 0);
}

}  // namespace
}  // namespace brelto::e2e
