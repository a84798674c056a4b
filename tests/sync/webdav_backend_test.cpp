/*
 * Exercises the WebDAV backend against a scripted loopback HTTP server that records every request,
 * so each test checks both the result and the exact requests sent. Helpers build a backend through
 * validate_webdav_config with a short time limit, script answers by HTTP method, and render
 * recorded requests as method and target lines. Tests cover endpoint and prefix checks, when Basic
 * authentication is sent, refusing a password over plain HTTP to other hosts, MKCOL before PUT,
 * how statuses map to results and errors, PROPFIND, and broken connections.
 */
#include "sync/webdav/webdav_backend.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/loopback_http_server.hpp"

namespace brelto::sync {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackConnection;
using test_support::LoopbackHttpServer;

// Origin of the loopback server with its run-time port and no path.
std::string dav_origin(const LoopbackHttpServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

// Builds a backend with a 2-second limit so a stalled answer fails the test quickly; EXPECT_TRUE
// records a failed validation with its message.
std::unique_ptr<WebDavBackend> dav_backend(const std::string& endpoint, const std::string& prefix = "",
                                           const std::string& username = "", const std::string& password = "") {
  auto backend = validate_webdav_config({endpoint, prefix, username}, password);
  EXPECT_TRUE(backend) << backend.error().display();
  (*backend)->time_limit = 2s;
  return std::move(*backend);
}

// Answers by method: a status per method, 201 for what is not named.
LoopbackHttpServer::Script dav_statuses(std::map<std::string, int> by_method,
                                        std::vector<std::pair<std::string, std::string>> headers = {}) {
  // Captures copies of the map and headers so the script outlives this call; every answer carries
  // Content-Length 0 so the client does not wait for a body.
  return [by_method, headers](LoopbackConnection& c) {
    const auto found = by_method.find(c.request().method);
    auto all = headers;
    all.emplace_back("Content-Length", "0");
    c.respond(found == by_method.end() ? 201 : found->second, all);
  };
}

// Method and target of each recorded request in arrival order, so whole request sequences can be
// compared.
std::vector<std::string> dav_lines(LoopbackHttpServer& server) {
  std::vector<std::string> lines;
  for (const auto& request : server.requests()) lines.push_back(request.method + " " + request.target);
  return lines;
}

// A content key shaped like the files/ entries: the folder, then 64 hex characters.
const std::string kDavFileKey = "files/" + std::string(64, 'a');

TEST(WebDavBackendTest, ChecksTheEndpointAndCleansThePrefix) {
  const std::pair<const char*, const char*> refused[] = {
      {"", "WebDAV endpoint is empty"},
      {" \t/// \u00a0", "WebDAV endpoint is empty"},
      {"HTTPS://dav.example.com", "WebDAV endpoint must start with http:// or https://"},
      {"ftp://dav.example.com", "WebDAV endpoint must start with http:// or https://"},
      {"dav.example.com/", "WebDAV endpoint must start with http:// or https://"},
  };
  for (const auto& [endpoint, error] : refused) {
    auto backend = validate_webdav_config({endpoint, "p", "u"}, "pw");
    ASSERT_FALSE(backend) << endpoint;
    EXPECT_EQ(backend.error().kind, SyncError::Kind::Config);
    EXPECT_EQ(backend.error().text, error);
  }

  struct Case {
    const char* prefix;
    const char* base_url;
    std::vector<std::string> segments;
  };
  // Prefixes lose outer spaces and slashes and are percent-encoded into the base URL;
  // prefix_segments drops empty segments even though the base URL keeps the doubled slash of a//b.
  const Case cases[] = {
      {" /Notes/Vault/ ", "https://dav.example.com/remote.php/Notes/Vault", {"Notes", "Vault"}},
      {"///", "https://dav.example.com/remote.php", {}},
      {"", "https://dav.example.com/remote.php", {}},
      {"My Notes", "https://dav.example.com/remote.php/My%20Notes", {"My Notes"}},
      {"a//b", "https://dav.example.com/remote.php/a//b", {"a", "b"}},
  };
  for (const auto& c : cases) {
    auto backend = dav_backend(" https://dav.example.com/remote.php/// ", c.prefix);
    // Endpoint whitespace and trailing slashes are removed whatever the prefix is.
    EXPECT_EQ(webdav_endpoint(*backend), "https://dav.example.com/remote.php");
    EXPECT_EQ(webdav_base_url(*backend), c.base_url) << c.prefix;
    EXPECT_EQ(backend->prefix_segments, c.segments) << c.prefix;
    EXPECT_EQ(backend->backend_name(), "webdav");
  }
}

// Basic authentication goes out only when both name and password are non-empty; a colon inside the
// password is passed through.
TEST(WebDavBackendTest, SendsBasicAuthenticationOnlyWithBothNameAndPassword) {
  struct Case {
    const char* username;
    const char* password;
    const char* header;  // null: none sent
  };
  const Case cases[] = {
      {"ann", "s3cret:x", "Basic YW5uOnMzY3JldDp4"},
      {"ann", "", nullptr},
      {"", "s3cret", nullptr},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server(dav_statuses({{"GET", 404}}));
    auto backend = dav_backend(dav_origin(server), "", c.username, c.password);
    // One GET answered 404 is enough to see the headers, and a 404 read still counts as success.
    ASSERT_TRUE(backend->get_object("manifest.json"));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    if (c.header == nullptr) {
      EXPECT_EQ(seen[0].headers.count("authorization"), 0u) << c.username;
    } else {
      EXPECT_EQ(seen[0].headers.at("authorization"), c.header);
    }
  }
}

TEST(WebDavBackendTest, SendsAPasswordOverPlainHttpOnlyToThisComputer) {
  const std::pair<const char*, bool> cases[] = {
      {"http://dav.example.com/dav", false}, {"http://10.0.0.7:8080", false},
      {"http://127.0.0.1.example.com", false}, {"http://127.0.0.1:8080/dav", true},
      {"http://127.1.2.3", true},          {"http://localhost/dav", true},
      {"http://[::1]:8080", true},           {"https://dav.example.com/dav", true},
  };
  for (const auto& [endpoint, allowed] : cases) {
    auto backend = validate_webdav_config({endpoint, "", "ann"}, "pw");
    EXPECT_EQ(bool(backend), allowed) << endpoint;
    if (!backend) {
      EXPECT_EQ(backend.error().display(), "configuration error: " + std::string(kWebDavPlainHttpRefused));
    }
    // Without a password nothing secret goes out.
    EXPECT_TRUE(validate_webdav_config({endpoint, "", "ann"}, "")) << endpoint;
  }
}

// A PUT is preceded by one MKCOL per collection from the prefix down to the key's folder, parents
// first, each segment percent-encoded.
TEST(WebDavBackendTest, WritesAfterMakingEveryCollectionTheKeyNeeds) {
  struct Case {
    const char* prefix;
    std::string key;
    std::vector<std::string> mkcols;
  };
  // Empty key segments are skipped, and a key with no folder under an empty prefix needs no MKCOL
  // at all.
  const Case cases[] = {
      {"p/q", kDavFileKey, {"/dav/p", "/dav/p/q", "/dav/p/q/files"}},
      {"", "manifest.json", {}},
      {"/p/", "manifest.json", {"/dav/p"}},
      {"", "a/b c/d.md", {"/dav/a", "/dav/a/b%20c"}},
      {"", "/a//b/", {"/dav/a"}},
  };
  for (const auto& c : cases) {
    // Every answer carries an ETag, which put_object returns for the PUT.
    LoopbackHttpServer server(dav_statuses({{"MKCOL", 201}, {"PUT", 201}}, {{"ETag", "\"t1\""}}));
    auto backend = dav_backend(dav_origin(server) + "/dav", c.prefix);
    // An expected tag with false makes the PUT carry If-Match with that tag and no If-None-Match.
    auto put = backend->put_object(c.key, "note body", {std::string("\"t0\""), false});
    ASSERT_TRUE(put) << put.error().display();
    EXPECT_EQ(*put, "\"t1\"");
    auto expected = c.mkcols;
    for (auto& line : expected) line = "MKCOL " + line;
    // Rebuilds the expected PUT target: /p/ cleaned to p, and the spaced key percent-encoded.
    const std::string base = c.prefix[0] == '\0' ? "/dav" : "/dav/" + std::string(c.prefix[0] == '/' ? "p" : c.prefix);
    expected.push_back("PUT " + base + "/" + (c.key == "a/b c/d.md" ? std::string("a/b%20c/d.md") : c.key));
    EXPECT_EQ(dav_lines(server), expected) << c.key;
    const auto seen = server.requests();
    EXPECT_EQ(seen.back().headers.at("content-type"), "application/octet-stream");
    EXPECT_EQ(seen.back().headers.at("if-match"), "\"t0\"");
    EXPECT_EQ(seen.back().headers.count("if-none-match"), 0u);
    EXPECT_EQ(seen.back().body, "note body");
  }
}

// MKCOL answered 405, 409 or 200 lets the PUT go on; 403, 507 and 599 stop the write with an error
// naming the URL and the reason phrase.
TEST(WebDavBackendTest, AMakeCollectionAnswerStopsTheWriteOnlyWhenItIsAFailure) {
  struct Case {
    int mkcol;
    std::string error;  // empty: the PUT is sent
  };
  const Case cases[] = {
      {405, ""},
      {409, ""},
      {200, ""},
      {403, "network error: MKCOL {}/p failed with 403 Forbidden"},
      {507, "network error: MKCOL {}/p failed with 507 Insufficient Storage"},
      {599, "network error: MKCOL {}/p failed with 599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server(dav_statuses({{"MKCOL", c.mkcol}, {"PUT", 204}}));
    auto backend = dav_backend(dav_origin(server), "p");
    auto put = backend->put_object(kDavFileKey, "x", {});
    const auto lines = dav_lines(server);
    if (c.error.empty()) {
      ASSERT_TRUE(put) << c.mkcol << ": " << put.error().display();
      EXPECT_EQ(*put, "");  // 204 without an ETag
      EXPECT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines.back().substr(0, 4), "PUT ");
    } else {
      ASSERT_FALSE(put);
      std::string expected = c.error;
      // Fills the {} in the expected text with the origin, whose port is known only at run time.
      expected.replace(expected.find("{}"), 2, dav_origin(server));
      EXPECT_EQ(put.error().display(), expected);
      // A failed MKCOL ends the write before any PUT is sent.
      EXPECT_EQ(lines, std::vector<std::string>{"MKCOL /p"});
    }
  }
}

// Each case answers one request with a status, headers and a 4-byte body, and renders the
// backend's result as one string.
TEST(WebDavBackendTest, AnswersOfReadsWritesAndDeletes) {
  struct Case {
    std::string method;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string expect;
  };
  // GET: 200 gives the object, a weak tag kept whole and a tag with a control byte dropped; 404
  // means absent; other statuses, a redirect included, are network errors. PUT: 200 or 201 give
  // the ETag or empty text, 412 is the manifest-changed error. DELETE: 404 counts as done.
  const Case cases[] = {
      {"GET", 200, {{"ETag", "W/\"x\""}}, "found W/\"x\""},
      {"GET", 200, {{"ETag", "\"\x7f\""}}, "found -"},
      {"GET", 404, {}, "absent"},
      {"GET", 401, {}, "network error: GET manifest.json failed with 401"},
      {"GET", 403, {}, "network error: GET manifest.json failed with 403"},
      {"GET", 301, {{"Location", "http://127.0.0.1:1/"}}, "network error: GET manifest.json failed with 301"},
      {"PUT", 200, {}, "tag "},
      {"PUT", 201, {{"ETag", "\"new\""}}, "tag \"new\""},
      {"PUT", 412, {}, "remote manifest changed during sync"},
      {"PUT", 409, {}, "network error: PUT manifest.json failed with 409"},
      {"PUT", 507, {}, "network error: PUT manifest.json failed with 507"},
      {"PUT", 401, {}, "network error: PUT manifest.json failed with 401"},
      {"DELETE", 204, {}, "done"},
      {"DELETE", 404, {}, "done"},
      {"DELETE", 423, {}, "network error: DELETE manifest.json failed with 423"},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server([&](LoopbackConnection& conn) {
      auto headers = c.headers;
      headers.emplace_back("Content-Length", "4");
      conn.respond(c.status, headers, "body");
    });
    auto backend = dav_backend(dav_origin(server));
    std::string outcome;
    if (c.method == "GET") {
      auto got = backend->get_object("manifest.json");
      // An error, an absent object, or a found one with its tag or - when it has none.
      outcome = !got ? got.error().display() : !*got ? "absent" : "found " + (*got)->etag.value_or("-");
      if (got && *got) {
        EXPECT_EQ((*got)->bytes, "body");
      }
    } else if (c.method == "PUT") {
      // No expected tag with true asks for a create-only write, sent as If-None-Match: *.
      auto put = backend->put_object("manifest.json", "{}", {std::nullopt, true});
      outcome = put ? "tag " + *put : put.error().display();
    } else {
      auto done = backend->delete_object("manifest.json");
      outcome = done ? "done" : done.error().display();
    }
    EXPECT_EQ(outcome, c.expect) << c.method << " " << c.status;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    // With no prefix the key sits directly under the root.
    EXPECT_EQ(seen[0].target, "/manifest.json");
    if (c.method == "PUT") {
      EXPECT_EQ(seen[0].headers.at("if-none-match"), "*");
    } else {
      // Only the PUT sends a content type.
      EXPECT_EQ(seen[0].headers.count("content-type"), 0u);
    }
  }
}

// webdav_propfind returns whatever status comes back and leaves judging it to the caller; only a
// failed connection is an error.
TEST(WebDavBackendTest, PropfindGivesTheStatusWithoutJudgingIt) {
  for (int status : {207, 404, 401, 500}) {
    LoopbackHttpServer server(dav_statuses({{"PROPFIND", status}}));
    auto backend = dav_backend(dav_origin(server), "vault", "ann", "pw");
    auto answer = webdav_propfind(*backend, webdav_base_url(*backend));
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(*answer, status);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "PROPFIND");
    EXPECT_EQ(seen[0].target, "/vault");
    // Depth 0 asks about the collection itself, not its members.
    EXPECT_EQ(seen[0].headers.at("depth"), "0");
    EXPECT_EQ(seen[0].headers.at("authorization"), "Basic YW5uOnB3");
  }
  // No server answers on this address in the test, and the failure comes back as a network error.
  auto nowhere = dav_backend("http://127.0.0.1:1");
  auto answer = webdav_propfind(*nowhere, "http://127.0.0.1:1/");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, SyncError::Kind::Network);
}

// A reset, a body shorter than its Content-Length, a pause past the time limit and a reply that is
// not HTTP each fail as a network error with some text.
TEST(WebDavBackendTest, BrokenAnswersAreNetworkErrors) {
  const std::pair<const char*, LoopbackHttpServer::Script> cases[] = {
      {"reset", [](LoopbackConnection& c) { c.reset(); }},
      {"truncated", [](LoopbackConnection& c) { c.send("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nab"); }},
      {"slow", [](LoopbackConnection& c) { c.pause(5s); }},
      {"not http", [](LoopbackConnection& c) { c.send("hello\r\n\r\n"); }},
  };
  for (const auto& [name, script] : cases) {
    LoopbackHttpServer server(script);
    auto backend = dav_backend(dav_origin(server));
    // 700 ms, well below the 5-second pause, so the slow case times out.
    backend->time_limit = 700ms;
    auto got = backend->get_object("manifest.json");
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(got.error().kind, SyncError::Kind::Network) << name;
    EXPECT_FALSE(got.error().text.empty()) << name;
  }
}

}  // namespace
}  // namespace brelto::sync
