/*
 * Tests the URL and IP address parsers with tables of inputs and their expected serialised forms.
 * Absolute URLs are parsed alone, while relative references are resolved against one fixed base
 * URL. The IP address cases check the written text of both families, and the port test checks the
 * scheme defaults. A null expected text in any table means the parse must fail. Schemes other than
 * http and https come back as the scheme name alone, so they are only recognised, never taken
 * apart.
 */
#include "platform/web_url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brelto::platform {
namespace {

// One table row holds raw input text and the href it must serialise to.
struct UrlCase {
  const char* input;
  // The serialised URL; null when the text must not parse.
  const char* href;
};

// Lets gtest name a failing parameter by its input text instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const UrlCase& c) { return out << c.input; }

class AbsoluteUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(AbsoluteUrlTest, ParsesToItsNormalForm) {
  const auto& c = GetParam();
  auto parsed = parse_web_url(c.input);
  if (c.href == nullptr) {
    // The streamed href is only built when the assertion fails, which is exactly when parsed holds
    // a URL.
    ASSERT_FALSE(parsed) << parsed->href();
    // rfind(prefix, 0) == 0 is a starts-with test: every refusal's message must begin with
    // "Invalid URL: ".
    EXPECT_EQ(parsed.error().rfind("Invalid URL: ", 0), 0u) << parsed.error();
  } else {
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->href(), c.href);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AbsoluteUrlTest,
    ::testing::Values(
        // Scheme and domain letter case, surrounding blanks, tabs and line breaks.
        UrlCase{"HTTP://Example.COM", "http://example.com/"}, UrlCase{" \thttp://h/a\tb\n ", "http://h/ab"},
        // Missing or extra slashes and backslashes before the host and in the path.
        UrlCase{"http:h/x", "http://h/x"}, UrlCase{"https:///h", "https://h/"},
        UrlCase{"http:\\\\h\\a\\b?x\\y", "http://h/a/b?x\\y"},
        // Dot segments, also percent-encoded.
        UrlCase{"http://h/a/../b/./c", "http://h/b/c"}, UrlCase{"http://h/a/%2e%2E/x/%2e", "http://h/x/"},
        UrlCase{"http://h/..", "http://h/"},
        // Percent-encoding of each part.
        UrlCase{"http://h/a b{x}`\"<>", "http://h/a%20b%7Bx%7D%60%22%3C%3E"},
        UrlCase{"http://h/a?b c'd\"#e f`", "http://h/a?b%20c%27d%22#e%20f%60"},
        UrlCase{"http://h/\xC3\xA9?\xC3\xA9#\xC3\xA9", "http://h/%C3%A9?%C3%A9#%C3%A9"},
        UrlCase{"http://h/%zz%41", "http://h/%zz%41"},
        // IPv4 hosts in every form are dotted quads.
        UrlCase{"http://0x7f.1/", "http://127.0.0.1/"}, UrlCase{"http://2130706433", "http://127.0.0.1/"},
        UrlCase{"http://0177.0.0.1/", "http://127.0.0.1/"}, UrlCase{"http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
        UrlCase{"http://1.2.3.4./", "http://1.2.3.4/"}, UrlCase{"http://10.0x1.0/", "http://10.1.0.0/"},
        UrlCase{"http://1.2.3.4.5/", nullptr}, UrlCase{"http://256.0.0.1/", nullptr},
        UrlCase{"http://1.2.3.09/", nullptr}, UrlCase{"http://foo.0x/", nullptr},
        UrlCase{"http://4294967296/", nullptr}, UrlCase{"http://1.2.3.4a/", "http://1.2.3.4a/"},
        // IPv6 hosts in their short form.
        UrlCase{"http://[0:0::FFFF:C0A8:1]/", "http://[::ffff:c0a8:1]/"},
        UrlCase{"http://[2001:DB8:0:0:1:0:0:1]:8080/x", "http://[2001:db8::1:0:0:1]:8080/x"},
        UrlCase{"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
        UrlCase{"http://[fe80::1%25eth0]/", nullptr}, UrlCase{"http://[::1/", nullptr},
        UrlCase{"http://[::1]x/", nullptr}, UrlCase{"http://[1.2.3.4]/", nullptr},
        // Ports: the default dropped, leading zeros read, out of range refused.
        UrlCase{"http://h:80/", "http://h/"}, UrlCase{"https://h:443/", "https://h/"},
        UrlCase{"http://h:443/", "http://h:443/"}, UrlCase{"http://h:00080/", "http://h/"},
        UrlCase{"http://h:/", "http://h/"}, UrlCase{"http://h:65535/", "http://h:65535/"},
        UrlCase{"http://h:65536/", nullptr}, UrlCase{"http://h:8a/", nullptr},
        // Credentials; an "@" before the last one belongs to them.
        UrlCase{"http://u:p@h/", "http://u:p@h/"}, UrlCase{"http://a@b@h/", "http://a%40b@h/"},
        UrlCase{"http://@h/", "http://h/"}, UrlCase{"http://user@/", nullptr},
        // Hosts that are not hosts.
        UrlCase{"http://ex ample.com/", nullptr}, UrlCase{"http://exa%20mple.com/", nullptr},
        UrlCase{"http://a<b/", nullptr}, UrlCase{"http:///", nullptr}, UrlCase{"http://", nullptr},
        UrlCase{"http://%zz/", nullptr}, UrlCase{"http://%C3/", nullptr},
        // International domain names in their ASCII form.
        UrlCase{"http://B\xC3\xBC"
                "cher.example/",
                "http://xn--bcher-kva.example/"},
        UrlCase{"http://xn--bcher-kva.example/", "http://xn--bcher-kva.example/"},
        UrlCase{"http://xn--a.example/", nullptr},
        // Other schemes are named only; no scheme is no URL.
        UrlCase{"ftp://x/", "ftp:"}, UrlCase{"FILE:///etc/passwd", "file:"}, UrlCase{"mailto:a@b", "mailto:"},
        UrlCase{"/relative", nullptr}, UrlCase{"", nullptr}, UrlCase{"1http://h/", nullptr},
        UrlCase{"://h/", nullptr}));

// Same shape as UrlCase, but the text is a reference resolved against the base in the test below.
struct RelativeCase {
  const char* reference;
  const char* href;
};

std::ostream& operator<<(std::ostream& out, const RelativeCase& c) { return out << c.reference; }

class RelativeUrlTest : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeUrlTest, ResolvesAgainstTheBase) {
  const auto base = parse_web_url("http://h/a/b?q#f");
  ASSERT_TRUE(base);
  const auto& c = GetParam();
  // &*base hands over the address of the parsed base. The ASSERT above guarantees it holds a value
  // before it is dereferenced.
  auto parsed = parse_web_url(c.reference, &*base);
  if (c.href == nullptr) {
    // Unlike the absolute cases, only the failure is checked here, not the wording of its message.
    EXPECT_FALSE(parsed) << parsed->href();
  } else {
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->href(), c.href);
  }
}

INSTANTIATE_TEST_SUITE_P(
    References, RelativeUrlTest,
    ::testing::Values(RelativeCase{"c", "http://h/a/c"}, RelativeCase{"../d", "http://h/d"},
                      RelativeCase{"../../../d", "http://h/d"}, RelativeCase{"/e", "http://h/e"},
                      RelativeCase{"\\e", "http://h/e"}, RelativeCase{"//o.com/f", "http://o.com/f"},
                      RelativeCase{"\\\\o.com\\f", "http://o.com/f"}, RelativeCase{"?x", "http://h/a/b?x"},
                      RelativeCase{"#g", "http://h/a/b?q#g"}, RelativeCase{"", "http://h/a/b?q"},
                      RelativeCase{"c d", "http://h/a/c%20d"}, RelativeCase{"https://x.com", "https://x.com/"},
                      RelativeCase{"http:c", "http://h/a/c"}, RelativeCase{"http://o.com", "http://o.com/"},
                      RelativeCase{"ftp://x/", "ftp:"}, RelativeCase{"//[::1/", nullptr},
                      RelativeCase{"//u@/", nullptr}));

// parse_ip_address takes a bare address, with or without IPv6 brackets, and text() writes it out.
// The longest run of zero groups is the one compressed. In 1:0:0:2:0:0:0:3, the run of three beats
// the run of two, giving 1:0:0:2::3. When runs tie, as in 0:0:1:0:0:1:0:0, the first one wins. Hex
// and shortened IPv4 forms are refused here, even though URL hosts accept them.
TEST(IpAddressTest, ReadsAndWritesBothFamilies) {
  struct Case {
    const char* input;
    const char* text;  // null: not an address
  };
  for (const Case& c :
       {Case{"1.2.3.4", "1.2.3.4"}, Case{"[::1]", "::1"}, Case{"::", "::"}, Case{"1::", "1::"},
        Case{"1:0:0:2:0:0:0:3", "1:0:0:2::3"}, Case{"0:0:1:0:0:1:0:0", "::1:0:0:1:0:0"},
        Case{"::ffff:10.0.0.1", "::ffff:a00:1"}, Case{"1.2.3", nullptr}, Case{"0x7f.0.0.1", nullptr},
        Case{"example.com", nullptr}, Case{"fe80::1%eth0", nullptr}, Case{"", nullptr}, Case{"[]", nullptr}}) {
    auto address = parse_ip_address(c.input);
    if (c.text == nullptr) {
      EXPECT_FALSE(address) << c.input;
    } else {
      ASSERT_TRUE(address) << c.input;
      EXPECT_EQ(address->text(), c.text) << c.input;
    }
  }
}

TEST(WebUrlTest, KnowsEachSchemesPort) {
  // The explicit port is returned if present, otherwise the scheme's default. Every input parses,
  // so -> is used unchecked.
  EXPECT_EQ(parse_web_url("http://h/")->effective_port(), 80);
  EXPECT_EQ(parse_web_url("https://h/")->effective_port(), 443);
  EXPECT_EQ(parse_web_url("https://h:8443/")->effective_port(), 8443);
  // ftp has no default port here, so an absent port stays nullopt.
  EXPECT_EQ(parse_web_url("ftp://h/")->effective_port(), std::nullopt);
}

}  // namespace
}  // namespace brelto::platform
