// Plugins' requests sent for real over HTTPS to a loopback server playing
// a public host: the reply's shape and its 5 MiB cut, the headers and body
// sent, the log line, and the addresses and redirects never followed.

#include "plugins/net/plugin_net_send.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.hpp"
#include "support/tls_loopback_server.hpp"

namespace brelto::plugins {
namespace {

using test_support::TlsLoopbackServer;

// Certificates are shared by the whole suite. Each test gets a fresh TLS server whose replies come
// from answer_, which the test sets. Hooks fix name resolution, connection target and trusted CA
// for the code under test.
class PluginNetSendTest : public ::testing::Test {
 protected:
  // Created once, because every test's server and the hooks' CA file need them.
  static void SetUpTestSuite() { certificates_ = new test_support::TestCertificates; }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }
  void SetUp() override {
    // The server calls answer_ only when a request arrives, so a test may set answer_ after SetUp
    // or replace it mid-test.
    server_.emplace(*certificates_, [this](const std::string& head) { return answer_(head); });
    PluginNetTestHooks hooks;
    // "public.test" is a public address; "sneaky.test" resolves to this
    // machine. Only public addresses are ever handed to the loopback port.
    hooks.resolve = [](std::string_view host) -> std::optional<std::vector<platform::IpAddress>> {
      if (host == "public.test") return std::vector{*platform::parse_ip_address("93.184.216.34")};
      if (host == "sneaky.test") return std::vector{*platform::parse_ip_address("127.0.0.1")};
      return std::nullopt;
    };
    // Whatever address and port are asked for, every connection that is made lands on the loopback
    // server's port.
    hooks.loopback_port = [port = server_->port()](const platform::IpAddress&, std::uint16_t) {
      return std::optional<std::uint16_t>(port);
    };
    // Lets TLS verification accept the test server's certificate.
    hooks.ca_file = certificates_->ca_file().string();
    set_plugin_net_test_hooks(hooks);
  }
  void TearDown() override {
    // Cleared so that no later test inherits this server's port or resolver.
    set_plugin_net_test_hooks(std::nullopt);
    server_.reset();
  }

  // Validation runs first, so a refused URL returns the same error type as a failed send. The id
  // "acme.tools" is what the log line must show.
  tl::expected<PluginNetResponse, NetRequestError> send(PluginNetRequest request) {
    auto checked = validate_plugin_net_request(request);
    if (!checked) return tl::unexpected(checked.error());
    return send_plugin_net_request("acme.tools", *checked);
  }
  static PluginNetRequest at(std::string url) {
    PluginNetRequest request;
    request.url = std::move(url);
    return request;
  }

  static test_support::TestCertificates* certificates_;
  std::function<std::string(const std::string&)> answer_;
  std::optional<TlsLoopbackServer> server_;
};
test_support::TestCertificates* PluginNetSendTest::certificates_ = nullptr;

// A 404 is a reply, not an error. Header names are lower-cased and kept in order, and the two
// Set-Cookie lines stay apart. A value with non-ASCII bytes becomes empty, while a tab is kept.
// The log line names the plugin, method and host but not the path or query. With no User-Agent
// from the plugin, the default one is sent.
TEST_F(PluginNetSendTest, AnErrorStatusIsAnAnswerWithItsHeadersAndBody) {
  answer_ = [](const std::string&) {
    return TlsLoopbackServer::response(404, "not here",
                                       "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nX-Odd: caf\xc3\xa9\r\nX-Tab: a\tb\r\n");
  };
  test_support::ScopedLogCapture log;
  auto reply = send(at("HTTPS://PUBLIC.test:443/path?secret=1"));
  ASSERT_TRUE(reply.has_value()) << reply.error().text();
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->body, "not here");
  EXPECT_FALSE(reply->truncated);
  const std::vector<std::vector<std::string>> expected = {
      {"content-length", "8"}, {"set-cookie", "a=1"}, {"set-cookie", "b=2"}, {"x-odd", ""}, {"x-tab", "a\tb"},
      {"connection", "close"}};
  EXPECT_EQ(reply->headers, expected);
  EXPECT_EQ(log.messages("brelto_lib::plugin_net"),
            std::vector<std::string>{"plugin network: id=acme.tools GET host=public.test"});
  const std::string head = server_->heads().at(0);
  EXPECT_EQ(head.rfind("GET /path?secret=1 HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(head.find("User-Agent: brelto-plugin/0.2.2-1491\r\n"), std::string::npos);
}

// Plugin headers go out lower-cased with both x-a values in their checked order. The plugin's
// User-Agent replaces the default. Content-Length follows the body, even on a GET.
TEST_F(PluginNetSendTest, SendsTheCheckedMethodHeadersAndBody) {
  answer_ = [](const std::string&) { return TlsLoopbackServer::response(200, "ok"); };
  PluginNetRequest request = at("https://public.test/in");
  request.method = " post ";
  request.headers = std::map<std::string, std::string>{{"X-A", "1"}, {"x-a", "2"}, {"User-Agent", "mine/1"}};
  request.body = "payload";
  ASSERT_TRUE(send(request).has_value());
  std::string head = server_->heads().at(0);
  EXPECT_EQ(head.rfind("POST /in HTTP/1.1\r\n", 0), 0u);
  const auto first = head.find("x-a: 1\r\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(head.find("x-a: 2\r\n", first), std::string::npos);
  EXPECT_NE(head.find("user-agent: mine/1\r\n"), std::string::npos);
  EXPECT_EQ(head.find("brelto-plugin"), std::string::npos);
  EXPECT_NE(head.find("Content-Length: 7\r\n"), std::string::npos);

  PluginNetRequest get = at("https://public.test/g");
  get.body = "with a body";
  ASSERT_TRUE(send(get).has_value());
  head = server_->heads().at(1);
  EXPECT_EQ(head.rfind("GET /g HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(head.find("Content-Length: 11\r\n"), std::string::npos);

  PluginNetRequest peek = at("https://public.test/h");
  peek.method = "HEAD";
  // A raw reply whose Content-Length promises 50 bytes that never come. A HEAD reply must still
  // end with an empty, untruncated body.
  answer_ = [](const std::string&) { return "HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\n"; };
  auto headed = send(peek);
  ASSERT_TRUE(headed.has_value()) << headed.error().text();
  EXPECT_EQ(headed->body, "");
  EXPECT_FALSE(headed->truncated);
}

// Exactly cap bytes are kept whole. cap+1 bytes are cut to cap and flagged. With cap-1 'a' bytes
// followed by a two-byte character, the limit falls inside that character: cap-1 bytes plus a
// three-byte U+FFFD make cap+2, and "zz" is dropped. In the last row, three invalid bytes at three
// bytes each plus "PNG" make 12.
TEST_F(PluginNetSendTest, KeepsFiveMebibytesAndCutsTheRest) {
  struct Case {
    std::string body;
    std::size_t kept;
    bool truncated;
    std::string tail;
  };
  const std::size_t cap = kPluginNetMaxResponseBytes;
  const std::vector<Case> cases = {
      {std::string(cap, 'a'), cap, false, "a"},
      {std::string(cap + 1, 'a'), cap, true, "a"},
      // A character cut at the limit ends the body as one U+FFFD.
      {std::string(cap - 1, 'a') + "\xc3\xa9" + "zz", cap - 1 + 3, true, "\xef\xbf\xbd"},
      // Binary bytes: each invalid one becomes a U+FFFD of three bytes.
      {std::string("\x89PNG\xff\xfe"), 3 + 3 + 3 + 3, false, "\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    // Captures c by reference, which stays valid for this iteration's send.
    answer_ = [&](const std::string&) { return TlsLoopbackServer::response(200, c.body); };
    auto reply = send(at("https://public.test/big"));
    ASSERT_TRUE(reply.has_value()) << reply.error().text();
    EXPECT_EQ(reply->body.size(), c.kept);
    EXPECT_EQ(reply->truncated, c.truncated);
    EXPECT_TRUE(reply->body.ends_with(c.tail));
  }
}

// Covers a name that resolves to this machine, literal loopback addresses, private and link-local
// ranges, and a hex form of loopback. Each is refused before any connection, so the server records
// no request.
TEST_F(PluginNetSendTest, NeverReachesThisMachineOrAPrivateNetwork) {
  answer_ = [](const std::string&) { return TlsLoopbackServer::response(200, "ok"); };
  for (const std::string url : {"https://sneaky.test/", "https://127.0.0.1/", "http://10.1.2.3/", "http://[::1]/",
                                "http://169.254.169.254/latest/meta-data/", "http://192.168.1.1/", "http://0x7f.1/"}) {
    SCOPED_TRACE(url);
    auto reply = send(at(url));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, "request");
    EXPECT_NE(reply.error().message.find("local or private address"), std::string::npos);
  }
  EXPECT_TRUE(server_->heads().empty());
  // The resolver hook knows no "nowhere.test", and that failure is also a "request" error.
  auto unknown = send(at("https://nowhere.test/"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().code, "request");
}

TEST_F(PluginNetSendTest, RedirectsAreCheckedAgainAndNeverDowngraded) {
  answer_ = [](const std::string& head) {
    if (head.rfind("GET /start ", 0) == 0) return TlsLoopbackServer::response(302, "", "Location: /end\r\n");
    if (head.rfind("GET /down ", 0) == 0) {
      return TlsLoopbackServer::response(301, "", "Location: http://public.test/end\r\n");
    }
    if (head.rfind("GET /inside ", 0) == 0) {
      return TlsLoopbackServer::response(307, "", "Location: https://sneaky.test/end\r\n");
    }
    if (head.rfind("GET /ftp ", 0) == 0) return TlsLoopbackServer::response(302, "", "Location: ftp://public.test/\r\n");
    return TlsLoopbackServer::response(200, "arrived");
  };
  auto followed = send(at("https://public.test/start"));
  ASSERT_TRUE(followed.has_value()) << followed.error().text();
  EXPECT_EQ(followed->body, "arrived");
  for (const std::string path : {"/down", "/inside", "/ftp"}) {
    SCOPED_TRACE(path);
    auto refused = send(at("https://public.test" + path));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "request");
  }
  // The five recorded requests are /start, its target /end, /down, /inside and /ftp. None of the
  // refused redirect targets reached the server.
  EXPECT_EQ(server_->heads().size(), 5u);
}

}  // namespace
}  // namespace brelto::plugins
