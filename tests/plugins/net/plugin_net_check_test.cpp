// The gate of plugins' network requests: its table of refusals in order,
// what a passing request becomes, and the URL rules held against the
// WHATWG parser of Node.js.

#include "plugins/net/plugin_net_check.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"
#include "support/temp_folder.hpp"

namespace brelto::plugins {
namespace {

namespace fs = std::filesystem;

// Reads one JSON string a line and prints how Node's WHATWG URL parser
// reads each, one JSON line per URL.
constexpr std::string_view kWhatwgReference = R"js(
'use strict';
const fs = require('fs');
const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l.length > 0);
for (const line of lines) {
  let out;
  try {
    const u = new URL(JSON.parse(line));
    out = { ok: true, href: u.href, protocol: u.protocol, hostname: u.hostname, username: u.username, password: u.password };
  } catch (e) {
    out = { ok: false };
  }
  process.stdout.write(JSON.stringify(out) + '\n');
}
)js";

// A request with only its URL set.
PluginNetRequest url_request(std::string url) {
  PluginNetRequest request;
  request.url = std::move(url);
  return request;
}

// Folds both outcomes into one string, so each table row compares a single value.
std::string refusal(const PluginNetRequest& request) {
  auto checked = validate_plugin_net_request(request);
  return checked ? std::string("passed") : checked.error().text();
}

// Builds count distinct names, x-h0 up to x-h(count-1), each with value "v".
std::map<std::string, std::string> numbered_headers(int count) {
  std::map<std::string, std::string> headers;
  for (int i = 0; i < count; ++i) headers["x-h" + std::to_string(i)] = "v";
  return headers;
}

// Rows follow the check order: URL parse, scheme, credentials, method, header count, each header,
// then body. The method is trimmed and upper-cased before comparison, so " options " is reported
// as "OPTIONS". Header names are trimmed and lower-cased before the reserved-name check, so " Host
// " is reported as "host".
TEST(PluginNetCheckTest, RefusalsInTheOrderTheyAreTested) {
  struct Case {
    PluginNetRequest request;
    std::string text;
  };
  // Aggregate initialisation by position: url, method, headers, body.
  auto with = [](std::string url, std::optional<std::string> method, std::optional<std::map<std::string, std::string>> headers,
                 std::optional<std::string> body) { return PluginNetRequest{std::move(url), std::move(method), std::move(headers), std::move(body)}; };
  const std::string ok = "https://example.com/";
  // The body rows count bytes, not characters. Max+1 is 1048577 and is refused. 1048576/2+1 +
  // 1048576/4 = 524289 + 262144 = 786433 NUL bytes passes, so NUL bytes are counted like any
  // others.
  const std::vector<Case> cases = {
      {url_request("/relative"), "brelto:plugin-net:bad-url: relative URL without a base"},
      {url_request("http://"), "brelto:plugin-net:bad-url: empty host"},
      {url_request("http://a.test:99999/"), "brelto:plugin-net:bad-url: invalid port number"},
      {url_request("http://[1:2/"), "brelto:plugin-net:bad-url: invalid IPv6 address"},
      {url_request("http://1.2.3.256/"), "brelto:plugin-net:bad-url: invalid IPv4 address"},
      {url_request("http://a<b/"), "brelto:plugin-net:bad-url: invalid domain character"},
      {url_request("ftp://example.com/"), "brelto:plugin-net:bad-scheme: only http and https are allowed, not \"ftp\""},
      {url_request("FILE:///etc/passwd"), "brelto:plugin-net:bad-scheme: only http and https are allowed, not \"file\""},
      {url_request("data:text/plain,x"), "brelto:plugin-net:bad-scheme: only http and https are allowed, not \"data\""},
      {url_request("mailto:a@b.test"), "brelto:plugin-net:bad-scheme: only http and https are allowed, not \"mailto\""},
      {url_request("https://u@example.com/"), "brelto:plugin-net:credentials: a URL may not carry a user name or password"},
      {url_request("https://:p@example.com/"), "brelto:plugin-net:credentials: a URL may not carry a user name or password"},
      {url_request("https://u:p@example.com/"), "brelto:plugin-net:credentials: a URL may not carry a user name or password"},
      {with(ok, " options ", {}, {}),
       "brelto:plugin-net:bad-method: \"OPTIONS\" is not one of [\"GET\", \"HEAD\", \"POST\", \"PUT\", \"PATCH\", \"DELETE\"]"},
      {with(ok, "TRACE", {}, {}),
       "brelto:plugin-net:bad-method: \"TRACE\" is not one of [\"GET\", \"HEAD\", \"POST\", \"PUT\", \"PATCH\", \"DELETE\"]"},
      {with(ok, {}, numbered_headers(33), {}), "brelto:plugin-net:too-many-headers: 33 headers, at most 32"},
      {with(ok, {}, std::map<std::string, std::string>{{"  ", "v"}}, {}), "brelto:plugin-net:bad-header: a header name is empty"},
      {with(ok, {}, std::map<std::string, std::string>{{" Host ", "v"}}, {}),
       "brelto:plugin-net:bad-header: \"host\" is set by the host, not by a plugin"},
      {with(ok, {}, std::map<std::string, std::string>{{"Content-LENGTH", "1"}}, {}),
       "brelto:plugin-net:bad-header: \"content-length\" is set by the host, not by a plugin"},
      {with(ok, {}, std::map<std::string, std::string>{{"x y", "v"}}, {}), "brelto:plugin-net:bad-header: invalid HTTP header name"},
      {with(ok, {}, std::map<std::string, std::string>{{"x:y", "v"}}, {}), "brelto:plugin-net:bad-header: invalid HTTP header name"},
      {with(ok, {}, std::map<std::string, std::string>{{"x", "a\nb"}}, {}), "brelto:plugin-net:bad-header: failed to parse header value"},
      {with(ok, {}, std::map<std::string, std::string>{{"x", "a\x7f"}}, {}), "brelto:plugin-net:bad-header: failed to parse header value"},
      // Header by header: the first (in byte order) decides.
      {with(ok, {}, std::map<std::string, std::string>{{"b", "\n"}, {"a y", "v"}}, {}),
       "brelto:plugin-net:bad-header: invalid HTTP header name"},
      {with(ok, {}, {}, std::string(kPluginNetMaxBodyBytes + 1, 'b')),
       "brelto:plugin-net:body-too-large: 1048577 bytes, at most 1048576"},
      {with(ok, {}, {}, std::string(kPluginNetMaxBodyBytes / 2 + 1, '\0') + std::string(kPluginNetMaxBodyBytes / 4, '\0')),
       "passed"},
      // The first failing check decides.
      {with("ftp://u:p@x/", "OPTIONS", numbered_headers(40), std::string(kPluginNetMaxBodyBytes + 1, 'b')),
       "brelto:plugin-net:bad-scheme: only http and https are allowed, not \"ftp\""},
  };
  for (const auto& c : cases) {
    // Several rows share one URL, so the trace names the URL but not always the exact row.
    SCOPED_TRACE(c.request.url);
    EXPECT_EQ(refusal(c.request), c.text);
  }
}

// Exactly 32 headers and a body of exactly the maximum both pass. Each accent is two bytes, so the
// loop stops at the first even size above 1048576, which is 1048578, and the error reports that
// byte count.
TEST(PluginNetCheckTest, LimitsPassAtTheirEdgeAndBodiesCountBytes) {
  PluginNetRequest request = url_request("https://example.com/");
  request.headers = numbered_headers(32);
  request.body = std::string(kPluginNetMaxBodyBytes, 'b');
  EXPECT_EQ(refusal(request), "passed");
  std::string accents;
  while (accents.size() < kPluginNetMaxBodyBytes + 1) accents += "\xc3\xa9";
  request.body = accents;
  EXPECT_EQ(refusal(request), "brelto:plugin-net:body-too-large: 1048578 bytes, at most 1048576");
}

// The URL is trimmed, with scheme and host lower-cased, the default port 443 dropped and the space
// in the path encoded. Header names are trimmed and lower-cased, duplicates are kept, and the
// headers come out in the input map's byte order of the original names (" Accept", "User-Agent",
// "X-A", "accept", "x-a", "x-empty"). Values pass through unchanged.
TEST(PluginNetCheckTest, APassingRequestIsNormalised) {
  PluginNetRequest request;
  request.url = "  HTTPS://Example.COM:443/a b?q=1#frag \n";
  request.method = "  post ";
  request.headers = std::map<std::string, std::string>{{"x-a", "2"}, {"X-A", "1"}, {" Accept ", "a\tb"},
                                                       {"accept", "\xc3\xa9"}, {"User-Agent", "mine"}, {"x-empty", ""}};
  request.body = "payload";
  auto checked = validate_plugin_net_request(request);
  ASSERT_TRUE(checked.has_value()) << checked.error().text();
  EXPECT_EQ(checked->url, "https://example.com/a%20b?q=1#frag");
  EXPECT_EQ(checked->method, "POST");
  EXPECT_EQ(checked->host, "example.com");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"accept", "a\tb"}, {"user-agent", "mine"}, {"x-a", "1"}, {"accept", "\xc3\xa9"}, {"x-a", "2"}, {"x-empty", ""}};
  EXPECT_EQ(checked->headers, expected);
  EXPECT_EQ(checked->body, "payload");

  // An absent, empty or blank method all become GET. Port 80 is dropped for http, and an IPv6 host
  // keeps its brackets.
  for (std::optional<std::string> method : {std::optional<std::string>(), std::optional<std::string>(""),
                                            std::optional<std::string>(" \t ")}) {
    PluginNetRequest plain = url_request("http://[::1]:80/");
    plain.method = method;
    auto got = validate_plugin_net_request(plain);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->method, "GET");
    EXPECT_EQ(got->url, "http://[::1]/");
    EXPECT_EQ(got->host, "[::1]");
  }
  // An empty user part before "@" carries no credentials, so the request passes.
  EXPECT_EQ(refusal(url_request("https://@example.com/")), "passed");
}

TEST(PluginNetCheckTest, TheRequestArgumentReadsAsThePageSendsIt) {
  // Headers read into a map, so "a" comes first whatever the JSON order. A null method reads as
  // absent, and the unknown "extra" field is ignored.
  auto read = json::read<PluginNetRequest>(R"({"url":"https://a.test","method":null,"headers":{"b":"1","a":"2"},"extra":5})");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->headers->begin()->first, "a");
  EXPECT_FALSE(read->method.has_value());
  EXPECT_EQ(json::read<PluginNetRequest>(R"({"method":"GET"})").error().rfind("missing field `url`", 0), 0u);
  // A header value must be a JSON string, and headers must be an object, not an array.
  EXPECT_FALSE(json::read<PluginNetRequest>(R"({"url":"https://a.test","headers":{"a":1}})").has_value());
  EXPECT_FALSE(json::read<PluginNetRequest>(R"({"url":"https://a.test","headers":[]})").has_value());
}

// Every URL of the table is read by Node's URL too: what passes here is
// what Node parses, written the same way, with the same host.
TEST(PluginNetCheckTest, UrlsAreReadAsTheWhatwgParserReadsThem) {
  // Mixes URLs that should pass with ones Node refuses or reads as another scheme or with
  // credentials. Each is classified by Node's output below.
  const std::vector<std::string> urls = {
      "https://example.com",
      "HTTP://EXAMPLE.com:80/a/./b/../c",
      "https://example.com:443/?",
      "https://example.com:8443/p?q#f",
      "http://example.com/a b/\"q\"?x y#z w",
      "http://ex%41mple.com/",
      "http://0x7f.1/",
      "http://2130706433/",
      "http://192.168.0.1.",
      "http://[::FFFF:127.0.0.1]/",
      "http://[2001:db8:0:0:0:0:0:1]/",
      "https://b\xc3\xbc" "cher.example/",
      "http:\\\\example.com\\path",
      "  \thttp://example.com/\n",
      "http://exa\tmple.com/",
      "http://example.com/caf\xc3\xa9",
      "https://:@example.com/",
      "https://user@example.com/",
      "http://example.com:65536/",
      "http://a..b/",
      "http://1.2.3.4.5/",
      "http://[::1/",
      "http://a b/",
      "http://a%zzb/",
      "http:example.com",
      "https:/example.com/x",
      "http://example.com/%2e%2E/x",
      "//example.com/",
      "example.com",
  };
  test_support::TempFolder temp;
  const fs::path list = temp.path() / "urls.txt";
  std::string lines;
  // Each URL is written as one JSON string per line, so tabs, newlines and quotes inside a URL
  // cannot split it.
  for (const auto& url : urls) lines += json::Value(url).dump() + "\n";
  test_support::write_text_file(list, lines);
  const fs::path script = temp.path() / "whatwg_url_reference.js";
  test_support::write_text_file(script, kWhatwgReference);
  // Needs node on the PATH. The paths are single-quoted for the shell.
  const std::string command = "node '" + script.string() + "' '" + list.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  // A non-zero exit, such as node missing or the script throwing, fails the test and shows what
  // was printed.
  ASSERT_EQ(::pclose(pipe), 0) << output;

  // Output lines match the URLs in order, and start walks from one line to the next.
  std::size_t start = 0;
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    const std::size_t end = output.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const auto node = json::Value::parse(output.substr(start, end - start));
    start = end + 1;
    auto checked = validate_plugin_net_request(url_request(url));
    // The branches mirror the check order: a URL Node cannot parse must be bad-url, a scheme other
    // than http or https must be bad-scheme, and any user name or password must be credentials.
    if (!node["ok"].get<bool>()) {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().code, "bad-url");
      continue;
    }
    const auto protocol = node["protocol"].get<std::string>();
    if (protocol != "http:" && protocol != "https:") {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().code, "bad-scheme");
      continue;
    }
    if (!node["username"].get<std::string>().empty() || !node["password"].get<std::string>().empty()) {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().code, "credentials");
      continue;
    }
    // Everything else must pass, and the written URL and host must equal Node's href and hostname.
    ASSERT_TRUE(checked.has_value()) << checked.error().text();
    EXPECT_EQ(checked->url, node["href"].get<std::string>());
    EXPECT_EQ(checked->host, node["hostname"].get<std::string>());
  }
}

}  // namespace
}  // namespace brelto::plugins
