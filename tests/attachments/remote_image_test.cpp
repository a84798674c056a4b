// Remote images: the URL gate and the address rule as tables, and whole
// imports from a scripted loopback server. The server stands in for public
// hosts through the test hooks (a stand-in resolver and the loopback port
// the pinned connection goes to); the address checks stay the real ones.

#include "attachments/remote_image.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "attachments/attachment_store_testing.hpp"
#include "support/loopback_http_server.hpp"
#include "support/scoped_time_zone.hpp"
#include "support/temp_folder.hpp"

namespace brelto::attachments {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using platform::IpAddress;
using test_support::LoopbackConnection;

// Parse failures are recorded with EXPECT rather than ASSERT, and a default IpAddress is returned,
// so a mistyped table entry fails only its own case and the rest of the table still runs.
IpAddress remote_ip(const char* text) {
  auto address = platform::parse_ip_address(text);
  EXPECT_TRUE(address) << text;
  return address.value_or(IpAddress{});
}

// Every refusal from the gate or the import carries this prefix, so the tables list only the bare
// reason and compare against the full text built here.
std::string remote_import_failure(std::string_view reason) {
  return "Remote image import failed: " + std::string(reason);
}

// --- The address rule ---------------------------------------------------

struct RoutableCase {
  const char* address;
  bool routable;
};

// Lets gtest name a failing parameter by its address text instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const RoutableCase& c) { return out << c.address; }

class PubliclyRoutableTest : public ::testing::TestWithParam<RoutableCase> {};

// Each table row becomes its own test; the address is parsed first, so a row that fails to parse
// also shows up here as a failure.
TEST_P(PubliclyRoutableTest, JudgesTheAddress) {
  EXPECT_EQ(is_publicly_routable(remote_ip(GetParam().address)), GetParam().routable);
}

// Every refused IPv4 range by its first and last address and the public
// neighbours on both sides.
INSTANTIATE_TEST_SUITE_P(
    Ipv4, PubliclyRoutableTest,
    ::testing::Values(
        RoutableCase{"0.0.0.0", false}, RoutableCase{"0.255.255.255", false}, RoutableCase{"1.0.0.0", true},
        RoutableCase{"9.255.255.255", true}, RoutableCase{"10.0.0.0", false}, RoutableCase{"10.255.255.255", false},
        RoutableCase{"11.0.0.0", true}, RoutableCase{"100.63.255.255", true}, RoutableCase{"100.64.0.0", false},
        RoutableCase{"100.127.255.255", false}, RoutableCase{"100.128.0.0", true},
        RoutableCase{"126.255.255.255", true}, RoutableCase{"127.0.0.0", false}, RoutableCase{"127.255.255.255", false},
        RoutableCase{"128.0.0.0", true}, RoutableCase{"169.253.255.255", true}, RoutableCase{"169.254.0.0", false},
        RoutableCase{"169.254.255.255", false}, RoutableCase{"169.255.0.0", true}, RoutableCase{"172.15.255.255", true},
        RoutableCase{"172.16.0.0", false}, RoutableCase{"172.31.255.255", false}, RoutableCase{"172.32.0.0", true},
        RoutableCase{"191.255.255.255", true}, RoutableCase{"192.0.0.0", false}, RoutableCase{"192.0.0.255", false},
        RoutableCase{"192.0.1.0", true}, RoutableCase{"192.0.1.255", true}, RoutableCase{"192.0.2.0", false},
        RoutableCase{"192.0.2.255", false}, RoutableCase{"192.0.3.0", true}, RoutableCase{"192.167.255.255", true},
        RoutableCase{"192.168.0.0", false}, RoutableCase{"192.168.255.255", false}, RoutableCase{"192.169.0.0", true},
        RoutableCase{"198.17.255.255", true}, RoutableCase{"198.18.0.0", false}, RoutableCase{"198.19.255.255", false},
        RoutableCase{"198.20.0.0", true}, RoutableCase{"198.51.99.255", true}, RoutableCase{"198.51.100.0", false},
        RoutableCase{"198.51.100.255", false}, RoutableCase{"198.51.101.0", true}, RoutableCase{"203.0.112.255", true},
        RoutableCase{"203.0.113.0", false}, RoutableCase{"203.0.113.255", false}, RoutableCase{"203.0.114.0", true},
        RoutableCase{"223.255.255.255", true}, RoutableCase{"224.0.0.0", false}, RoutableCase{"240.0.0.1", false},
        RoutableCase{"255.255.255.255", false}, RoutableCase{"93.184.216.34", true}));

INSTANTIATE_TEST_SUITE_P(
    Ipv6, PubliclyRoutableTest,
    ::testing::Values(RoutableCase{"::", false}, RoutableCase{"::1", false}, RoutableCase{"fe80::1", false},
                      RoutableCase{"fc00::1", false}, RoutableCase{"fd00::1", false}, RoutableCase{"ff02::1", false},
                      RoutableCase{"64:ff9b::808:808", false}, RoutableCase{"::8.8.8.8", false},
                      RoutableCase{"1fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false}, RoutableCase{"2000::", true},
                      RoutableCase{"3fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true}, RoutableCase{"4000::", false},
                      RoutableCase{"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", true}, RoutableCase{"2001:db8::", false},
                      RoutableCase{"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", false}, RoutableCase{"2001:db9::", true},
                      RoutableCase{"2606:2800:220:1::1", true},
                      // IPv4-mapped addresses follow the IPv4 rule; one byte off is no mapping.
                      RoutableCase{"::ffff:8.8.8.8", true}, RoutableCase{"::ffff:10.0.0.1", false},
                      RoutableCase{"::ffff:100.64.0.1", false}, RoutableCase{"::ffff:0.0.0.0", false},
                      RoutableCase{"::fffe:808:808", false}, RoutableCase{"1::ffff:808:808", false}));

// --- The URL gate -------------------------------------------------------

struct GateCase {
  // The URL exactly as a user would paste it, handed unparsed to check_remote_image_url.
  const char* url;
  // The refusal's reason; null when the URL passes.
  const char* reason;
};

// Names each generated case by its URL in gtest output.
std::ostream& operator<<(std::ostream& out, const GateCase& c) { return out << c.url; }

class RemoteUrlGateTest : public ::testing::TestWithParam<GateCase> {};

// gtest evaluates a streamed message only when the check fails. So error() is read only on a
// refused result and href() only on an accepted one. ASSERT_FALSE stops the case before error()
// would be compared on a success value.
TEST_P(RemoteUrlGateTest, PassesOrRefusesWithItsReason) {
  const auto& c = GetParam();
  auto checked = check_remote_image_url(c.url);
  if (c.reason == nullptr) {
    EXPECT_TRUE(checked) << checked.error();
  } else {
    ASSERT_FALSE(checked) << checked->href();
    EXPECT_EQ(checked.error(), remote_import_failure(c.reason));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, RemoteUrlGateTest,
    ::testing::Values(GateCase{"http://images.test/cat.png", nullptr}, GateCase{"https://93.184.216.34/x", nullptr},
                      GateCase{"http://[2606:2800:220:1::1]/", nullptr}, GateCase{"http://@images.test/", nullptr},
                      GateCase{"http://localhost.example.com/", nullptr}, GateCase{"http://local/", nullptr},
                      GateCase{"ftp://images.test/x", "unsupported URL scheme"},
                      GateCase{"file:///etc/passwd", "unsupported URL scheme"},
                      GateCase{"javascript:alert(1)", "unsupported URL scheme"},
                      GateCase{"data:image/png;base64,AAAA", "unsupported URL scheme"},
                      GateCase{"http://user@images.test/", "URL credentials are not allowed"},
                      GateCase{"http://:secret@images.test/", "URL credentials are not allowed"},
                      GateCase{"http://u:p@images.test/", "URL credentials are not allowed"},
                      GateCase{"http://localhost/", "local hosts are not allowed"},
                      GateCase{"http://LocalHost:8080/", "local hosts are not allowed"},
                      GateCase{"http://localhost./", "local hosts are not allowed"},
                      GateCase{"http://app.localhost/", "local hosts are not allowed"},
                      GateCase{"http://printer.local/", "local hosts are not allowed"},
                      GateCase{"http://PRINTER.LOCAL./", "local hosts are not allowed"},
                      GateCase{"http://127.0.0.1/", "private hosts are not allowed"},
                      GateCase{"http://10.1.2.3/", "private hosts are not allowed"},
                      GateCase{"http://169.254.169.254/latest/meta-data", "private hosts are not allowed"},
                      GateCase{"http://0/", "private hosts are not allowed"},
                      GateCase{"http://0x7f.1/", "private hosts are not allowed"},
                      GateCase{"http://2130706433/", "private hosts are not allowed"},
                      GateCase{"http://[::1]/", "private hosts are not allowed"},
                      GateCase{"http://[fd00::1]/", "private hosts are not allowed"},
                      GateCase{"http://[::ffff:192.168.0.1]/", "private hosts are not allowed"},
                      GateCase{"http://[::ffff:7f00:1]/", "private hosts are not allowed"},
                      GateCase{"not a url", "invalid URL"}, GateCase{"", "invalid URL"},
                      GateCase{"/cat.png", "invalid URL"}, GateCase{"http://", "invalid URL"},
                      GateCase{"http://exa mple.com/", "invalid URL"},
                      GateCase{"http://[fe80::1%25eth0]/", "invalid URL"},
                      GateCase{"http://999.1.1.1/", "invalid URL"}));

// The name is the last path segment with everything after its final dot replaced by the given
// extension. A leading dot is not an extension separator: ".hidden" gives ".hidden.png".
// "archive.tar.gz" loses only "gz". The query and fragment are ignored, and a space comes back as
// %20. An empty segment or one that is a dot-dot escape falls back to "remote-image".
TEST(RemoteImageNameTest, TakesTheStemOfTheLastSegment) {
  struct Case {
    const char* url;
    const char* name;
  };
  for (const Case& c : {Case{"http://h/pictures/cat.jpeg", "cat.png"}, Case{"http://h/", "remote-image.png"},
                        Case{"http://h/dir/", "remote-image.png"}, Case{"http://h/my%20photo.jpeg", "my%20photo.png"},
                        Case{"http://h/a b.gif?x=1#y", "a%20b.png"}, Case{"http://h/archive.tar.gz", "archive.tar.png"},
                        Case{"http://h/.hidden", ".hidden.png"}, Case{"http://h/name.", "name.png"},
                        Case{"http://h/noext", "noext.png"}, Case{"http://h/%2e%2e", "remote-image.png"}}) {
    // ASSERT stops the whole test at the first table URL the parser rejects, since the name check
    // needs a parsed URL.
    auto url = platform::parse_web_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(remote_image_name(*url, "png"), c.name) << c.url;
  }
}

// --- Whole imports --------------------------------------------------------

// 2025-03-04T05:06:07Z
const system_clock::time_point kRemoteMarch = sys_days{year{2025} / 3 / 4} + hours{5} + minutes{6} + seconds{7};
// Stored paths are attachments/<year>/<month>/<epoch milliseconds>_<name>. With the clock fixed to
// kRemoteMarch, 20151 days × 86400 s + 18367 s = 1741064767 s. The prefix is therefore
// "attachments/2025/03/1741064767000_".
const std::string kRemoteMarchPrefix =
    "attachments/2025/03/" + std::to_string(duration_cast<milliseconds>(kRemoteMarch.time_since_epoch()).count()) + "_";

// The resolver hook answers only from hosts_. The port hook records each address the import picked
// and sends every connection to the one loopback server. That server answers each request target
// from routes_. hosts_, routes_ and connected_ are shared by the test body, the hooks and the
// server handler, and are touched only under mutex_.
class RemoteImportTest : public ::testing::Test {
 protected:
  using Reply = std::function<void(LoopbackConnection&)>;

  void SetUp() override {
    fs::create_directories(vault_);
    // One IPv4 and one IPv6 public name, so redirect chains can cross address families.
    hosts_["images.test"] = {remote_ip("93.184.216.34")};
    hosts_["cdn.test"] = {remote_ip("2606:2800:220:1::1")};
    RemoteImageTestHooks hooks;
    // An unknown name gives nullopt, which the import reports as "host lookup failed". A known
    // name with an empty list is judged instead: it is refused as "host is not publicly routable".
    hooks.resolve = [this](std::string_view host) -> std::optional<std::vector<IpAddress>> {
      const std::lock_guard lock(mutex_);
      auto found = hosts_.find(std::string(host));
      if (found == hosts_.end()) return std::nullopt;
      return found->second;
    };
    // The requested port is ignored. Whatever address the import chose after its checks, the bytes
    // come from the server, while connected_ keeps the chosen address for the tests to inspect.
    hooks.loopback_port = [this](const IpAddress& address, std::uint16_t) -> std::optional<std::uint16_t> {
      const std::lock_guard lock(mutex_);
      connected_.push_back(address.text());
      return server_.port();
    };
    // Well under the 1s and 3s pauses some handlers use, so slow-response cases end on the time
    // limit.
    hooks.time_limit = 500ms;
    set_remote_image_test_hooks(std::move(hooks));
  }
  // Cleared so later tests in the binary do not run with this fixture's resolver, port or time
  // limit.
  void TearDown() override { set_remote_image_test_hooks(std::nullopt); }

  // Keyed by the full request target, query included, as "/r1?x=1" below relies on.
  void route(const std::string& target, Reply reply) {
    const std::lock_guard lock(mutex_);
    routes_[target] = std::move(reply);
  }
  static Reply image(std::string content_type, std::string body) {
    return [=](LoopbackConnection& c) {
      c.respond(200, {{"Content-Type", content_type}, {"Content-Length", std::to_string(body.size())}}, body);
    };
  }
  // Sent with an empty body, so only the status and Location decide what the import does next.
  static Reply redirect(int status, std::string location) {
    return [=](LoopbackConnection& c) { c.respond(status, {{"Location", location}, {"Content-Length", "0"}}); };
  }

  // Every file and folder below the vault.
  std::vector<std::string> vault_contents() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(vault_)) {
      found.push_back(fs::relative(entry.path(), vault_).string());
    }
    return found;
  }

  // Streams *imported only when the ASSERT fails, that is, when the import wrongly succeeded.
  void expect_refused(const std::string& url, std::string_view reason) {
    auto imported = import_remote_image(vault_, url);
    ASSERT_FALSE(imported) << url << " stored " << *imported;
    EXPECT_EQ(imported.error(), remote_import_failure(reason)) << url;
    EXPECT_TRUE(vault_contents().empty()) << url;
  }

  // Uses ADD_FAILURE rather than ASSERT, because gtest's ASSERT macros only work in functions
  // returning void. On failure it returns an empty path so callers can skip cleanup.
  std::string expect_stored(const std::string& url, const std::string& name, const std::string& bytes) {
    auto imported = import_remote_image(vault_, url);
    if (!imported) {
      ADD_FAILURE() << url << ": " << imported.error();
      return {};
    }
    EXPECT_EQ(*imported, kRemoteMarchPrefix + name) << url;
    // Reading the bytes back checks the whole body, including any zero byte, and not just that a
    // file exists.
    EXPECT_EQ(test_support::read_text_file(vault_ / *imported), bytes) << url;
    return *imported;
  }

  std::vector<std::string> connected() {
    const std::lock_guard lock(mutex_);
    return connected_;
  }

  // Declared before vault_, which is built from it; members are initialised in declaration order.
  test_support::TempFolder tmp_{"brelto-remote-image"};
  fs::path vault_ = tmp_ / "vault";
  // Fixes the time zone so the year and month folders in stored paths do not depend on the
  // machine.
  test_support::ScopedTimeZone utc_{"UTC0"};
  // Makes every stored name start with kRemoteMarchPrefix.
  testing::ScopedAttachmentClock clock_{[] { return kRemoteMarch; }};
  std::mutex mutex_;
  std::map<std::string, std::optional<std::vector<IpAddress>>> hosts_;
  std::map<std::string, Reply> routes_;
  std::vector<std::string> connected_;
  // Declared last, so it is constructed after and destroyed before the mutex and maps its handler
  // reads. The reply is copied under the lock and run outside it, so a reply that pauses for
  // seconds does not block route() or the hooks. Targets with no route get an empty 404.
  test_support::LoopbackHttpServer server_{[this](LoopbackConnection& c) {
    Reply reply;
    {
      const std::lock_guard lock(mutex_);
      auto found = routes_.find(c.request().target);
      if (found != routes_.end()) reply = found->second;
    }
    if (reply) {
      reply(c);
    } else {
      c.respond(404, {{"Content-Length", "0"}});
    }
  }};
};

TEST_F(RemoteImportTest, StoresTheImageUnderItsNameWithTheTypesExtension) {
  // The length is given explicitly because the literal holds a zero byte, which would otherwise
  // end the string early.
  const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
  route("/pictures/cat.png", image("image/png", png));
  expect_stored("http://images.test/pictures/cat.png", "cat.png", png);

  // Exactly one GET reached the server. Its Host header carries the name while the connection went
  // to the resolved address, so the name is kept even though the address is pinned. Header names
  // are looked up in lower case.
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].headers.at("host"), "images.test");
  EXPECT_EQ(seen[0].headers.at("user-agent"), "brelto remote image importer");
  EXPECT_EQ(connected(), std::vector<std::string>{"93.184.216.34"});
}

// The extension comes from the Content-Type, never from the URL. The type is matched without
// regard to case, after dropping parameters after ';' and blanks around it. image/jpeg becomes jpg
// and image/x-ms-bmp becomes bmp. The stored name is sanitised further than remote_image_name: "/"
// gives remote_image and "%20" gives "_20". A missing header or control or non-ASCII bytes in it
// mean "not an image"; a readable but unlisted type means "not a supported image".
TEST_F(RemoteImportTest, TheContentTypeDecidesTheExtensionOrRefuses) {
  struct Case {
    const char* path;
    std::optional<std::string> content_type;  // none: no header at all
    const char* stored_name;                  // null: refused
    const char* reason;
  };
  const Case cases[] = {
      {"/pictures/cat.jpeg", "image/webp", "cat.webp", nullptr},
      {"/a.png", "IMAGE/PNG; charset=binary", "a.png", nullptr},
      {"/b.png", "image/jpeg; charset=utf-8", "b.jpg", nullptr},
      {"/c", " image/gif ", "c.gif", nullptr},
      {"/d.x", "image/bmp", "d.bmp", nullptr},
      {"/e.x", "image/x-ms-bmp", "e.bmp", nullptr},
      {"/f.x", "image/tiff", "f.tiff", nullptr},
      {"/", "image/png", "remote_image.png", nullptr},
      {"/my%20photo.jpeg", "image/png", "my_20photo.png", nullptr},
      {"/g.svg", "image/svg+xml", nullptr, "response is not a supported image"},
      {"/h.avif", "image/avif", nullptr, "response is not a supported image"},
      {"/i.html", "text/html", nullptr, "response is not a supported image"},
      {"/j.png", "", nullptr, "response is not a supported image"},
      {"/k.png", std::nullopt, nullptr, "response is not an image"},
      {"/l.png", "image/png\x01", nullptr, "response is not an image"},
      {"/m.png", "image/png\xC3\xA9", nullptr, "response is not an image"},
  };
  for (const auto& c : cases) {
    // Copied into the reply so each route carries its own header value.
    const std::optional<std::string> type = c.content_type;
    route(c.path, [type](LoopbackConnection& conn) {
      std::vector<std::pair<std::string, std::string>> headers{{"Content-Length", "3"}};
      if (type) headers.emplace_back("Content-Type", *type);
      conn.respond(200, headers, "img");
    });
    const std::string url = std::string("http://images.test") + c.path;
    if (c.stored_name != nullptr) {
      const auto stored = expect_stored(url, c.stored_name, "img");
      // Both the file and the attachments folder are removed, so a later refused case can still
      // demand an empty vault.
      if (!stored.empty()) fs::remove(vault_ / stored);
      fs::remove_all(vault_ / "attachments");
    } else {
      expect_refused(url, c.reason);
    }
  }
}

// Six requests are expected: five redirects and the image. The request at index 3 is /r2 on
// cdn.test, and the address chosen for it is the IPv6 one. Adding /r6 in front makes six
// redirects, one past the limit.
TEST_F(RemoteImportTest, FollowsFiveRedirectsOfEveryFormAndRefusesASixth) {
  // /r5 -> /r4 -> ... -> /r0, the image; each hop written another way.
  route("/r5", redirect(301, "r4"));                            // relative to the path
  route("/r4", redirect(302, "/r3"));                           // absolute path
  route("/r3", redirect(303, "//cdn.test/r2"));                 // another host, scheme kept
  route("/r2", redirect(307, "http://images.test/r1?x=1"));     // absolute URL
  // A Location with blanks around it is trimmed before being resolved.
  route("/r1?x=1", redirect(308, "\thttp://images.test/r0 "));  // blanks around it
  route("/r0", image("image/png", "chain"));
  expect_stored("http://images.test/r5", "r0.png", "chain");
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[3].headers.at("host"), "cdn.test");
  EXPECT_EQ(connected()[3], "2606:2800:220:1::1");

  // Clears the first import so the refusal below can require an empty vault.
  fs::remove_all(vault_ / "attachments");
  route("/r6", redirect(302, "/r5"));
  expect_refused("http://images.test/r6", "too many redirects");
}

// Literal private addresses in a Location fail the same gate as the first URL. A name that
// resolves only to a private address fails later, at lookup. "Redirect URL is invalid" means the
// Location could not be parsed as a URL. "Redirect location is invalid" covers a header with
// non-ASCII or control bytes, and a missing header, even on a 304.
TEST_F(RemoteImportTest, EachRedirectTargetPassesTheGateAgain) {
  {
    const std::lock_guard lock(mutex_);
    // Locked because the resolver hook reads hosts_.
    hosts_["internal.test"] = {remote_ip("10.0.0.5")};
  }
  struct Case {
    std::optional<std::string> location;  // none: no Location header
    int status;
    const char* reason;
  };
  const Case cases[] = {
      {"http://10.0.0.5/cat.png", 302, "private hosts are not allowed"},
      {"http://[::1]/cat.png", 302, "private hosts are not allowed"},
      {"http://internal.test/cat.png", 302, "host is not publicly routable"},
      {"http://localhost/cat.png", 302, "local hosts are not allowed"},
      {"ftp://images.test/cat.png", 302, "unsupported URL scheme"},
      {"http://user:pw@images.test/cat.png", 302, "URL credentials are not allowed"},
      {"http://exa mple.com/", 302, "redirect URL is invalid"},
      {"http://[::1/", 302, "redirect URL is invalid"},
      {"/caf\xC3\xA9.png", 302, "redirect location is invalid"},
      {"/a\x01.png", 302, "redirect location is invalid"},
      {std::nullopt, 302, "redirect location is invalid"},
      {std::nullopt, 304, "redirect location is invalid"},
  };
  for (const auto& c : cases) {
    const auto location = c.location;
    const int status = c.status;
    // Each case replaces the /start route, so every import sees only that case's reply.
    route("/start", [location, status](LoopbackConnection& conn) {
      std::vector<std::pair<std::string, std::string>> headers{{"Content-Length", "0"}};
      if (location) headers.emplace_back("Location", *location);
      conn.respond(status, headers);
    });
    expect_refused("http://images.test/start", c.reason);
  }
  // Nothing went anywhere but the first host.
  for (const auto& address : connected()) EXPECT_EQ(address, "93.184.216.34");
}

TEST_F(RemoteImportTest, UsesOnlyAPublicAddressOfTheHost) {
  route("/cat.png", image("image/png", "public"));
  const std::vector<std::vector<const char*>> refused = {{"10.0.0.5"},
                                                         {"127.0.0.1"},
                                                         {"::1"},
                                                         {"fe80::1"},
                                                         {"100.64.0.1"},
                                                         {"::ffff:192.168.1.1"},
                                                         {"10.0.0.5", "::1", "169.254.169.254"},
                                                         {}};
  for (const auto& addresses : refused) {
    std::vector<IpAddress> list;
    for (const char* text : addresses) list.push_back(remote_ip(text));
    {
      const std::lock_guard lock(mutex_);
      hosts_["mixed.test"] = list;
    }
    expect_refused("http://mixed.test/cat.png", "host is not publicly routable");
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(connected().empty());

  // The first public address in the resolver's order is the one connected to.
  {
    const std::lock_guard lock(mutex_);
    hosts_["mixed.test"] = std::vector{remote_ip("10.0.0.5"), remote_ip("8.8.8.8"), remote_ip("93.184.216.34")};
  }
  expect_stored("http://mixed.test/cat.png", "cat.png", "public");
  EXPECT_EQ(connected(), std::vector<std::string>{"8.8.8.8"});

  fs::remove_all(vault_ / "attachments");
  // unknown.test is not in hosts_, so the resolver returns nullopt.
  expect_refused("http://unknown.test/cat.png", "host lookup failed");
}

TEST_F(RemoteImportTest, OnlyStatus200IsAnImage) {
  // Success statuses other than 200 are refused even with an image type and a body.
  for (const int status : {201, 204, 206, 404, 500}) {
    route("/s", [status](LoopbackConnection& c) {
      c.respond(status, {{"Content-Type", "image/png"}, {"Content-Length", "3"}}, "img");
    });
    expect_refused("http://images.test/s", "server returned an error");
  }
}

TEST_F(RemoteImportTest, LimitsTheSizeByHeaderAndByBody) {
  // A body of exactly the limit is stored; the limit itself is inclusive.
  const std::string exact(kMaxRemoteImageBytes, 'x');
  route("/exact.png", image("image/png", exact));
  expect_stored("http://images.test/exact.png", "exact.png", exact);
  fs::remove_all(vault_ / "attachments");

  // Announced too large: refused on the head, before any body is sent.
  for (const char* length : {"15728641", "+15728641", "99999999999999999999"}) {
    const std::string announced = length;
    // The head announces the length and then holds the connection for 1s, longer than the 500ms
    // limit. A refusal as "too large" therefore has to come from the header alone, before any body
    // arrives.
    route("/announced.png", [announced](LoopbackConnection& c) {
      c.send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + announced + "\r\n\r\n");
      c.pause(1s);
    });
    if (announced.size() > 10) {
      // Past every number: not a plain length, so ignored; the body is
      // read and never comes.
      expect_refused("http://images.test/announced.png", "response could not be read");
    } else {
      expect_refused("http://images.test/announced.png", "image is too large");
    }
  }

  // Unannounced: the body ends the transfer one byte past the limit.
  route("/endless.png", [](LoopbackConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
    const std::string chunk(1 << 20, 'y');
    // At most 20 sends of 1048576 bytes, or 20971520 bytes in all. The loop stops early once a
    // send fails, i.e. once the importer has stopped reading.
    for (int i = 0; i < 20 && c.send(chunk);) ++i;
  });
  expect_refused("http://images.test/endless.png", "image is too large");
}

// No reply at all, or a reset before any reply, counts as "request failed". A head followed by a
// stall, a reset or a short close counts as "response could not be read". Each case must leave the
// vault empty.
TEST_F(RemoteImportTest, SlowOrBrokenResponsesStoreNothing) {
  route("/silent.png", [](LoopbackConnection& c) { c.pause(3s); });
  route("/stalls.png", [](LoopbackConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100\r\n\r\nhalf");
    c.pause(3s);
  });
  route("/reset-early.png", [](LoopbackConnection& c) { c.reset(); });
  route("/reset-late.png", [](LoopbackConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100\r\n\r\nhalf");
    c.pause(100ms);
    c.reset();
  });
  route("/cut.png", [](LoopbackConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100\r\n\r\nhalf");
  });
  const auto start = steady_clock::now();
  expect_refused("http://images.test/silent.png", "request failed");
  expect_refused("http://images.test/stalls.png", "response could not be read");
  expect_refused("http://images.test/reset-early.png", "request failed");
  expect_refused("http://images.test/reset-late.png", "response could not be read");
  expect_refused("http://images.test/cut.png", "response could not be read");
  // The time limit of the hooks, not the real 15 seconds.
  EXPECT_LT(steady_clock::now() - start, 6s);
}

TEST_F(RemoteImportTest, TheStoresFolderFailureIsPassedOnUnchanged) {
  route("/cat.png", image("image/png", "img"));
  // A plain file where the attachments folder goes makes folder creation fail.
  test_support::write_text_file(vault_ / "attachments", "a file where the folder goes");
  auto imported = import_remote_image(vault_, "http://images.test/cat.png");
  ASSERT_FALSE(imported);
  // The store's own message comes back without the remote-import prefix. rfind(…, 0) == 0 tests
  // that it starts with the store's text.
  EXPECT_EQ(imported.error().rfind("Failed to create attachments directory: ", 0), 0u) << imported.error();
}

// None of these URLs produces a connection or a request; localhost and the private literal are
// refused before any resolver lookup, and the ftp URL on a known host is refused by scheme first.
TEST_F(RemoteImportTest, TheGateRunsBeforeAnyLookup) {
  expect_refused("http://localhost/cat.png", "local hosts are not allowed");
  expect_refused("http://10.0.0.5/cat.png", "private hosts are not allowed");
  expect_refused("ftp://images.test/cat.png", "unsupported URL scheme");
  EXPECT_TRUE(connected().empty());
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace brelto::attachments
