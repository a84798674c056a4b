/*
 * Exercises the platform HTTP layer against a loopback server running on this machine: http_get
 * for single requests with address pinning, body limits and a body-wanted callback; http_send for
 * raw method requests under one time limit; the reason-phrase table; and lookup_host. Each test
 * starts a LoopbackHttpServer with a script that decides how each connection answers, builds a
 * request through the helpers below, then checks both what the call returned and what the server
 * recorded. The failure kinds tell a refused request (Setup) from a failure before the response
 * head (Request), after it (BodyRead), or past a size limit (BodyTooLarge).
 */
#include "platform/http_client.hpp"
#include "platform/http_status.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/loopback_http_server.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::platform {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackConnection;
using test_support::LoopbackHttpServer;

// Dereferences the parse result without a check, so the text must be a valid address literal;
// every caller passes a fixed one.
IpAddress http_test_ip(const char* text) { return *parse_ip_address(text); }

// Leaves every other field at its default. parse_web_url accepts ftp too (see
// RefusesWhatIsNotAWebUrl), so a wrong scheme is refused later by http_get, not here.
HttpRequest request_to(const std::string& url) {
  HttpRequest request;
  request.url = *parse_web_url(url);
  return request;
}

std::string local_url(const LoopbackHttpServer& server, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

// One round trip is checked from both ends: what the caller gets back, then what the server
// recorded it was sent.
TEST(HttpClientTest, SendsTheRequestAndReturnsStatusHeadersAndBody) {
  LoopbackHttpServer server([](LoopbackConnection& c) {
    c.respond(200, {{"Content-Type", "image/png ; q=1 "}, {"Content-Length", "5"}}, "hello");
  });
  auto request = request_to(local_url(server, "/a%20b?x=1#not-sent"));
  request.user_agent = "brelto test agent";
  request.headers = {{"Accept", "image/*"}};
  auto response = http_get(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->head.status, 200);
  ASSERT_NE(response->head.header("content-type"), nullptr);
  // Only the trailing whitespace is dropped: "image/png ; q=1 " comes back as "image/png ; q=1",
  // inner spaces kept. Lookup ignores case, as the CONTENT-LENGTH lookup shows.
  EXPECT_EQ(*response->head.header("content-type"), "image/png ; q=1");
  EXPECT_EQ(*response->head.header("CONTENT-LENGTH"), "5");
  // An absent header gives nullptr, so the content-type check above asserts before dereferencing.
  EXPECT_EQ(response->head.header("Location"), nullptr);
  EXPECT_EQ(response->body, "hello");
  // body_read tells a body that was read, even an empty one, from one that was skipped; compare
  // EndsAfterTheHeadWhenTheBodyIsNotWanted.
  EXPECT_TRUE(response->body_read);

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  // The %20 escape stays encoded and #not-sent never goes on the wire. Header names below are
  // looked up in lowercase in the recording.
  EXPECT_EQ(seen[0].target, "/a%20b?x=1");
  EXPECT_EQ(seen[0].headers.at("user-agent"), "brelto test agent");
  EXPECT_EQ(seen[0].headers.at("accept"), "image/*");
}

TEST(HttpClientTest, FollowsNoRedirect) {
  LoopbackHttpServer server([](LoopbackConnection& c) {
    c.respond(302, {{"Location", "/elsewhere"}, {"Content-Length", "0"}});
  });
  auto response = http_get(request_to(local_url(server, "/start")));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->head.status, 302);
  EXPECT_EQ(*response->head.header("Location"), "/elsewhere");
  // A single recorded request proves /elsewhere was never fetched: the 302 itself is the result.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClientTest, APinnedNameIsNotLookedUpAndStillNamesTheServer) {
  LoopbackHttpServer server([](LoopbackConnection& c) { c.respond(200, {{"Content-Length", "2"}}, "ok"); });
  // No resolver knows this name: only the pin can take the request there.
  auto request = request_to("http://images.brelto-pinned.invalid:" + std::to_string(server.port()) + "/x");
  // The pin supplies the address; the URL's name, with its port, still goes into the Host header
  // checked below.
  request.pinned_address = http_test_ip("127.0.0.1");
  auto response = http_get(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].headers.at("host"), "images.brelto-pinned.invalid:" + std::to_string(server.port()));
}

TEST(HttpClientTest, ConnectsOnlyToThePinnedAddress) {
  LoopbackHttpServer server([](LoopbackConnection& c) { c.respond(200, {{"Content-Length", "0"}}); });
  // The URL names the server's own address, but the pin says otherwise.
  auto request = request_to(local_url(server, "/x"));
  // The pin points at an address where this server is not listening, so the connect fails before
  // any head arrives and the kind is Request.
  request.pinned_address = http_test_ip("192.0.2.1");
  auto response = http_get(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpFailure::Request);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClientTest, AConnectTargetReplacesThePinnedAddressAndPort) {
  LoopbackHttpServer server([](LoopbackConnection& c) { c.respond(200, {{"Content-Length", "2"}}, "ok"); });
  auto request = request_to("http://images.test/cat.png");
  // Without connect_to this pin would be where the request goes; connect_to overrides both the pin
  // and the port taken from the URL.
  request.pinned_address = http_test_ip("93.184.216.34");
  request.connect_to = HttpRequest::ConnectTarget{http_test_ip("127.0.0.1"), server.port()};
  auto response = http_get(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "ok");
  const auto seen = server.requests();
  ASSERT_FALSE(seen.empty());
  // The Host header comes from the URL alone: neither the connect target's address nor its port
  // appears in it.
  EXPECT_EQ(seen.back().headers.at("host"), "images.test");
}

TEST(HttpClientTest, IgnoresProxiesNamedByTheEnvironment) {
  LoopbackHttpServer server([](LoopbackConnection& c) { c.respond(200, {{"Content-Length", "2"}}, "ok"); });
  // Both spellings point at an address with nothing listening, so a client that honoured either
  // would fail to connect.
  test_support::ScopedEnvVar http_proxy("http_proxy", "http://192.0.2.1:9");
  test_support::ScopedEnvVar all_proxy("ALL_PROXY", "http://192.0.2.1:9");
  // Removes no_proxy so that no exemption for local addresses could let a proxy-reading client
  // pass by accident.
  test_support::ScopedEnvVar no_proxy("no_proxy", std::nullopt);
  auto request = request_to(local_url(server, "/x"));
  // Bounds the connect so a client that did go to the proxy fails in about 2 s instead of hanging.
  request.connect_timeout = 2s;
  auto response = http_get(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "ok");
}

TEST(HttpClientTest, StopsABodyPastTheLimit) {
  const std::string body(1000, 'x');
  LoopbackHttpServer server([&](LoopbackConnection& c) { c.respond(200, {}, body); });
  // 999 is one byte under the 1000-byte body and 1000 is exactly equal, so the limit is inclusive:
  // a body of exactly max_body_bytes passes, one byte more fails with BodyTooLarge.
  for (const std::size_t limit : {std::size_t{999}, std::size_t{1000}}) {
    auto request = request_to(local_url(server, "/x"));
    request.max_body_bytes = limit;
    auto response = http_get(request);
    if (limit < body.size()) {
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().kind, HttpFailure::BodyTooLarge);
    } else {
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->body, body);
    }
  }
}

TEST(HttpClientTest, CutsABodyPastTheLimitWhenAskedTo) {
  const std::string body(1000, 'x');
  LoopbackHttpServer server([&](LoopbackConnection& c) { c.respond(200, {{"Content-Length", "1000"}}, body); });
  for (const std::size_t limit : {std::size_t{999}, std::size_t{1000}}) {
    auto request = request_to(local_url(server, "/x"));
    request.max_body_bytes = limit;
    // With truncation on, overflow is not an error: a limit of 999 gives the first 999 bytes with
    // truncated true, 1000 gives the whole body with truncated false.
    request.truncate_long_body = true;
    auto response = http_get(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, body.substr(0, limit));
    EXPECT_EQ(response->truncated, limit < body.size());
  }
}

TEST(HttpClientTest, SendsAnyMethodWithItsBody) {
  LoopbackHttpServer server([](LoopbackConnection& c) { c.respond(204, {}); });
  // Each body names its method, so the recorded pairs can be matched below; the loop order puts
  // PATCH second.
  for (const std::string method : {"POST", "PATCH", "DELETE", "GET"}) {
    auto request = request_to(local_url(server, "/m"));
    request.method = method;
    request.body = "payload-" + method;
    ASSERT_TRUE(http_get(request));
  }
  auto bad = request_to(local_url(server, "/m"));
  // A space in the method would split the request line, so http_get refuses it before sending; the
  // count of four recorded requests below shows it never reached the server.
  bad.method = "GET /x";
  ASSERT_FALSE(http_get(bad));
  // The refused request is left as given, not altered by the call.
  EXPECT_EQ(bad.method, "GET /x");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Every body matches its method, GET included: http_get sends a body with any method.
    EXPECT_EQ(seen[i].body, "payload-" + seen[i].method);
  }
  EXPECT_EQ(seen[1].method, "PATCH");
}

TEST(HttpClientTest, EndsAfterTheHeadWhenTheBodyIsNotWanted) {
  LoopbackHttpServer server([](LoopbackConnection& c) { c.respond(404, {{"Content-Length", "9"}}, "not here!"); });
  auto request = request_to(local_url(server, "/x"));
  int asked = 0;
  // Called once with the parsed head; returning false for the 404 ends the exchange before the
  // nine body bytes are read.
  request.wants_body = [&](const HttpResponseHead& head) {
    ++asked;
    return head.status == 200;
  };
  auto response = http_get(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(response->head.status, 404);
  // Skipping leaves body empty and body_read false, which is how a caller tells a skipped body
  // from an empty one.
  EXPECT_FALSE(response->body_read);
  EXPECT_EQ(response->body, "");
}

TEST(HttpClientTest, TellsFailuresBeforeAndAfterTheHeadApart) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Script script;
    HttpFailure kind;
  };
  // Each 3 s pause outlasts the 500 ms timeouts set below. The first two cases fail before any
  // head (Request); the other three fail after a head promising 10 bytes of which only 2 come
  // (BodyRead).
  const Case cases[] = {
      {"no answer", [](LoopbackConnection& c) { c.pause(3s); }, HttpFailure::Request},
      {"reset before the head", [](LoopbackConnection& c) { c.reset(); }, HttpFailure::Request},
      {"body stalls",
       [](LoopbackConnection& c) {
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
         c.pause(3s);
       },
       HttpFailure::BodyRead},
      {"reset in the body",
       [](LoopbackConnection& c) {
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
         // The pause lets the head and the two bytes reach the client before the reset, so the
         // failure lands in the body phase.
         c.pause(100ms);
         c.reset();
       },
       HttpFailure::BodyRead},
      {"body cut short", [](LoopbackConnection& c) { c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"); },
       HttpFailure::BodyRead},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server(c.script);
    auto request = request_to(local_url(server, "/x"));
    // head_timeout covers the no-answer case and read_timeout the stalled body; both are well
    // under the 3 s pauses.
    request.head_timeout = 500ms;
    request.read_timeout = 500ms;
    const auto start = std::chrono::steady_clock::now();
    auto response = http_get(request);
    ASSERT_FALSE(response) << c.name;
    EXPECT_EQ(response.error().kind, c.kind) << c.name << ": " << response.error().message;
    // 2500 ms leaves slack above the 500 ms timeouts but stays under the 3 s pause, so a client
    // that waited out the server instead of its own timeout fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << c.name;
  }
}

TEST(HttpClientTest, RefusesWhatIsNotAWebUrl) {
  HttpRequest request;
  request.url = *parse_web_url("ftp://example.com/x");
  auto response = http_get(request);
  ASSERT_FALSE(response);
  // The URL parsed, so the refusal is the client's own: Setup, raised before any connection.
  EXPECT_EQ(response.error().kind, HttpFailure::Setup);
}

TEST(HttpSendTest, SendsTheMethodHeadersAndBodyAsGivenAndAddsNoContentType) {
  LoopbackHttpServer server([](LoopbackConnection& c) { c.respond(201, {{"ETag", "\"v1\""}, {"Content-Length", "0"}}); });
  HttpSendRequest request;
  request.method = HttpMethod::Put;
  // Dot segments and encoded slashes stay as written: a signature covers them.
  request.url = local_url(server, "/b/./x/../a%2Fb%20c");
  // Arbitrary headers pass through unchanged; they are checked below by their lowercase names.
  request.headers = {{"If-Match", "\"v0\""}, {"x-amz-date", "20240305T070809Z"}};
  // A body of 70000 bytes must still go out with a plain Content-Length, without an Expect header
  // or chunked transfer encoding, as the checks below require.
  const std::string body(70000, 'z');
  request.body = body;
  auto response = http_send(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->head.status, 201);
  EXPECT_EQ(*response->head.header("etag"), "\"v1\"");

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].target, "/b/./x/../a%2Fb%20c");
  EXPECT_EQ(seen[0].headers.at("if-match"), "\"v0\"");
  EXPECT_EQ(seen[0].headers.at("x-amz-date"), "20240305T070809Z");
  EXPECT_EQ(seen[0].headers.at("content-length"), "70000");
  // No Content-Type is added, even though the request carries a body.
  EXPECT_EQ(seen[0].headers.count("content-type"), 0u);
  EXPECT_EQ(seen[0].headers.count("expect"), 0u);
  EXPECT_EQ(seen[0].headers.count("transfer-encoding"), 0u);
  EXPECT_EQ(seen[0].body, body);
}

TEST(HttpSendTest, SpeaksEveryMethodOfTheRemoteStores) {
  const std::pair<HttpMethod, const char*> methods[] = {
      {HttpMethod::Get, "GET"},           {HttpMethod::Head, "HEAD"},      {HttpMethod::Delete, "DELETE"},
      {HttpMethod::Propfind, "PROPFIND"}, {HttpMethod::Mkcol, "MKCOL"},    {HttpMethod::Put, "PUT"},
  };
  for (const auto& [method, name] : methods) {
    LoopbackHttpServer server([](LoopbackConnection& c) {
      // A response to HEAD carries no body, so the script sends Content-Length 4 without the
      // bytes; the client must not wait for them.
      const bool head = c.request().method == "HEAD";
      c.respond(207, {{"Content-Length", "4"}}, head ? "" : "body");
    });
    HttpSendRequest request;
    request.method = method;
    request.url = local_url(server, "/dav/x");
    request.headers = {{"Depth", "0"}};
    auto response = http_send(request);
    ASSERT_TRUE(response) << name << ": " << response.error().message;
    EXPECT_EQ(response->head.status, 207) << name;
    // HEAD gives an empty body despite Content-Length 4; every other method gets the four bytes.
    EXPECT_EQ(response->body, method == HttpMethod::Head ? "" : "body") << name;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u) << name;
    EXPECT_EQ(seen[0].method, name);
    EXPECT_EQ(seen[0].headers.at("depth"), "0") << name;
    EXPECT_EQ(seen[0].headers.count("content-type"), 0u) << name;
    // A PUT without bytes still says so, so the server does not wait.
    if (method == HttpMethod::Put) {
      EXPECT_EQ(seen[0].headers.at("content-length"), "0");
    }
  }
}

TEST(HttpSendTest, FollowsNoRedirectAndIgnoresProxiesOfTheEnvironment) {
  LoopbackHttpServer server([](LoopbackConnection& c) {
    // The Location and both proxy variables point at port 1 on loopback, not this server, so
    // following the redirect or using a proxy would fail the request, while the test expects the
    // 301 itself.
    c.respond(301, {{"Location", "http://127.0.0.1:1/elsewhere"}, {"Content-Length", "0"}});
  });
  test_support::ScopedEnvVar http_proxy("http_proxy", "http://127.0.0.1:1");
  test_support::ScopedEnvVar all_proxy("ALL_PROXY", "http://127.0.0.1:1");
  HttpSendRequest request;
  request.url = local_url(server, "/start");
  auto response = http_send(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->head.status, 301);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpSendTest, EndsAtTheTimeLimitAndTellsFailuresApart) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Script script;
    HttpFailure kind;
  };
  // Unlike http_get's separate timeouts, http_send takes one time_limit, set to 700 ms below for
  // every case.
  const Case cases[] = {
      {"no answer", [](LoopbackConnection& c) { c.pause(3s); }, HttpFailure::Request},
      {"reset before the head", [](LoopbackConnection& c) { c.reset(); }, HttpFailure::Request},
      {"body trickles past the limit",
       [](LoopbackConnection& c) {
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
         // A byte every 100 ms never leaves the connection idle long, so only a limit on the whole
         // exchange ends it; send returning false stops the loop once the client has gone.
         for (int i = 0; i < 30 && c.send("x"); ++i) c.pause(100ms);
       },
       HttpFailure::BodyRead},
      {"body cut short", [](LoopbackConnection& c) { c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"); },
       HttpFailure::BodyRead},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server(c.script);
    HttpSendRequest request;
    request.url = local_url(server, "/x");
    request.time_limit = 700ms;
    auto response = http_send(request);
    ASSERT_FALSE(response) << c.name;
    EXPECT_EQ(response.error().kind, c.kind) << c.name << ": " << response.error().message;
    // Every failure carries a message, not just a kind.
    EXPECT_FALSE(response.error().message.empty()) << c.name;
  }
}

TEST(HttpSendTest, RefusesOtherSchemesAndHeadersThatWouldSplitTheHead) {
  HttpSendRequest ftp;
  ftp.url = "ftp://127.0.0.1/x";
  ASSERT_FALSE(http_send(ftp));
  // http_send is called a second time only to read the error kind; the first result was already
  // checked.
  EXPECT_EQ(http_send(ftp).error().kind, HttpFailure::Setup);

  LoopbackHttpServer server([](LoopbackConnection& c) { c.respond(200, {{"Content-Length", "0"}}); });
  HttpSendRequest split;
  split.url = local_url(server, "/x");
  // The CR LF inside the value would start a new header line, so the whole request is refused with
  // Setup and nothing reaches the server.
  split.headers = {{"If-Match", "a\r\nX-Injected: 1"}};
  auto response = http_send(split);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpFailure::Setup);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpSendTest, AConnectionTheServerDroppedIsNotTakenForTheNextRequest) {
  // Answers that keep the connection open, then the server closes it: the
  // next request must go out whole over a new one.
  LoopbackHttpServer server([](LoopbackConnection& c) { c.send("HTTP/1.1 204 No Content\r\n\r\n"); });
  // Three PUTs in a row: each must open a new connection, and the server records all three bodies,
  // the empty one last, in order.
  for (const std::string body : {"first body", "second body", ""}) {
    HttpSendRequest request;
    request.method = HttpMethod::Put;
    request.url = local_url(server, "/k");
    request.body = body;
    auto response = http_send(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->head.status, 204);
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].body, "first body");
  EXPECT_EQ(seen[1].body, "second body");
  EXPECT_EQ(seen[2].body, "");
}

TEST(HttpSendTest, NamesTheStandardReasonPhrases) {
  EXPECT_EQ(http_reason_phrase(409), "Conflict");
  EXPECT_EQ(http_reason_phrase(403), "Forbidden");
  EXPECT_EQ(http_reason_phrase(507), "Insufficient Storage");
  // A code with no standard phrase gives nullopt rather than an empty string.
  EXPECT_EQ(http_reason_phrase(599), std::nullopt);
}

TEST(HostLookupTest, GivesTheAddressesOfANameOrALiteral) {
  auto literal = lookup_host("127.0.0.1", 80);
  ASSERT_TRUE(literal) << literal.error();
  ASSERT_EQ(literal->size(), 1u);
  // A literal yields exactly one address, printed back as given.
  EXPECT_EQ((*literal)[0].text(), "127.0.0.1");
  auto v6 = lookup_host("::1", 443);
  ASSERT_TRUE(v6) << v6.error();
  ASSERT_FALSE(v6->empty());
  // The ::1 result is only required to be non-empty, so just its first entry is checked to be v6.
  EXPECT_TRUE((*v6)[0].v6);
  EXPECT_EQ((*v6)[0].text(), "::1");
}

}  // namespace
}  // namespace brelto::platform
