// Where update metadata comes from: the releases list, the choice of a
// release, the proxies in front of mirrored hosts, and the fallback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_updater/release_list.hpp"
#include "app_updater/update_endpoints.hpp"
#include "support/log_capture.hpp"
#include "support/update_release_server.hpp"

namespace brelto::app_updater {
namespace {

using test_support::ScriptedAnswer;
using test_support::UpdateReleaseServer;

// Turns URLs into their href strings so that whole candidate lists can be compared with EXPECT_EQ
// and printed readably when they differ.
std::vector<std::string> hrefs(const std::vector<platform::WebUrl>& urls) {
  std::vector<std::string> out;
  for (const auto& url : urls) out.push_back(url.href());
  return out;
}

// Builds one release object in the releases-list shape. The published value goes in unquoted, so
// callers pass either a quoted date such as "\"2025-06-01T00:00:00Z\"" or a bare null. The assets
// value is a comma-joined run of asset() objects, or empty.
std::string release(bool draft, const std::string& published, const std::string& assets) {
  return std::string(R"({"draft":)") + (draft ? "true" : "false") + R"(,"published_at":)" + published +
         R"(,"assets":[)" + assets + "]}";
}

// Builds one asset object. The name and URL are pasted in without escaping, so they must not
// contain quotes or backslashes.
std::string asset(const std::string& name, const std::string& url) {
  return R"({"name":")" + name + R"(","browser_download_url":")" + url + R"("})";
}

// Parses a list and returns the href of the chosen metadata URL, or nullopt when no release
// qualifies. A list that fails to parse also yields nullopt, but EXPECT_TRUE has already failed
// the test by then, so an expected nullopt only passes when the list itself was readable.
std::optional<std::string> selected(const std::string& list) {
  auto releases = parse_release_list(list);
  EXPECT_TRUE(releases) << releases.error();
  if (!releases) return std::nullopt;
  auto url = select_release_metadata_url(*releases);
  if (!url) return std::nullopt;
  return url->href();
}

// Candidate order for a mirrored host is the first built-in proxy prefix, then the second, each
// glued in front of the full original URL, and finally the URL itself.
TEST(MirrorCandidates, MirroredHostGoesThroughBothProxiesFirstOtherHostsAlone) {
  const auto sources = platform::built_in_update_sources();
  auto on_github = platform::parse_web_url("https://github.com/o/r/releases/download/v1/latest.json");
  ASSERT_TRUE(on_github);
  EXPECT_EQ(hrefs(mirror_candidate_urls(*on_github, sources)),
            (std::vector<std::string>{"https://ghfast.top/https://github.com/o/r/releases/download/v1/latest.json",
                                      "https://gh-proxy.com/https://github.com/o/r/releases/download/v1/latest.json",
                                      "https://github.com/o/r/releases/download/v1/latest.json"}));
  // Only the count is checked for these hosts: three candidates means both proxies were added.
  for (const char* host : {"https://api.github.com/x", "https://raw.githubusercontent.com/x"}) {
    auto url = platform::parse_web_url(host);
    EXPECT_EQ(mirror_candidate_urls(*url, sources).size(), 3u) << host;
  }
  // Hosts that only resemble a mirrored one get no proxies: a github.io pages host, github.com
  // appearing in the path, and a subdomain of github.com. This shows the match is on the exact
  // host.
  for (const char* other : {"https://owner.github.io/repo/latest.json", "https://example.com/github.com",
                            "https://sub.github.com/x"}) {
    auto url = platform::parse_web_url(other);
    EXPECT_EQ(hrefs(mirror_candidate_urls(*url, sources)), std::vector<std::string>{url->href()}) << other;
  }
}

// The owner of "maker/releases" becomes the subdomain of the pages domain and the repository name
// becomes the path. The API address asks for up to 100 releases per page.
TEST(ReleaseAddresses, ApiAndPagesAddressesOfTheReleasesRepository) {
  auto sources = platform::built_in_update_sources();
  sources.releases_owner_repo = "maker/releases";
  EXPECT_EQ(releases_api_url(sources)->href(), "https://api.github.com/repos/maker/releases/releases?per_page=100");
  EXPECT_EQ(pages_metadata_url(sources)->href(), "https://maker.github.io/releases/latest.json");
  // A space makes the host unparsable. rfind(prefix, 0) == 0 is the starts-with check used
  // throughout these tests.
  sources.pages_domain = "bad host";
  EXPECT_EQ(pages_metadata_url(sources).error().rfind("Invalid updater endpoint: ", 0), 0u);
}

TEST(ReleaseList, OneBadEntryMakesTheWholeListUnreadable) {
  const std::string good = release(false, "\"2025-06-01T08:30:00Z\"", "");
  // Trailing whitespace after the array is accepted, and so are unknown keys in an entry.
  EXPECT_TRUE(parse_release_list("[" + good + "]  \n"));
  EXPECT_TRUE(parse_release_list(R"([{"draft":false,"published_at":"2025-06-01T08:30:00Z","assets":[],"extra":1}])"));
  // The bad lists are: a null date next to a good entry, a missing published_at, a date that is
  // not RFC 3339, a duplicated key, a string where a boolean belongs, text after the array, and an
  // object where the list should be. Each one rejects the whole list.
  for (const std::string& bad : std::vector<std::string>{
           "[" + good + "," + release(false, "null", "") + "]",
           "[" + good + R"(,{"draft":false,"assets":[]}])",
           "[" + release(false, "\"yesterday\"", "") + "]",
           R"([{"draft":false,"draft":true,"published_at":"2025-06-01T08:30:00Z","assets":[]}])",
           R"([{"draft":"no","published_at":"2025-06-01T08:30:00Z","assets":[]}])",
           "[" + good + "] x",
           std::string(R"({"message":"Not Found"})"),
       }) {
    EXPECT_FALSE(parse_release_list(bad)) << bad;
  }
}

TEST(ReleaseChoice, NewestQualifyingNonDraftReleaseWins) {
  const std::string older = asset("latest.json", "https://github.com/o/r/releases/download/v1/latest.json");
  const std::string newer = asset("latest.json", "https://github.com/o/r/releases/download/v2/latest.json");
  const std::string alpha = asset("alpha-latest.json", "https://github.com/o/r/releases/download/v3/alpha-latest.json");
  struct Case {
    const char* name;
    std::string list;
    std::optional<std::string> expected;
  };
  // The tie case compares 02:00+02:00 with 00:00Z, which is the same instant, and the later entry
  // wins. The offsets case compares 01:00+02:00 on June 1, which is 23:00Z on May 31, with 23:30Z,
  // so the entry that looks older is newer. In the unparsable case only the first latest.json
  // asset is used; its broken URL drops the whole release even though an alpha asset follows, so
  // the older release wins.
  const std::vector<Case> cases = {
      {"draft ignored",
       "[" + release(true, "\"2025-07-01T00:00:00Z\"", newer) + "," + release(false, "\"2025-06-01T00:00:00Z\"", older) + "]",
       "https://github.com/o/r/releases/download/v1/latest.json"},
      {"alpha newer wins",
       "[" + release(false, "\"2025-06-01T00:00:00Z\"", older) + "," + release(false, "\"2025-06-02T00:00:00Z\"", alpha) + "]",
       "https://github.com/o/r/releases/download/v3/alpha-latest.json"},
      {"tie goes to the later entry",
       "[" + release(false, "\"2025-06-01T02:00:00+02:00\"", older) + "," + release(false, "\"2025-06-01T00:00:00Z\"", newer) + "]",
       "https://github.com/o/r/releases/download/v2/latest.json"},
      {"offsets compared as instants",
       "[" + release(false, "\"2025-06-01T01:00:00+02:00\"", newer) + "," + release(false, "\"2025-05-31T23:30:00Z\"", older) + "]",
       "https://github.com/o/r/releases/download/v1/latest.json"},
      {"nanoseconds count",
       "[" + release(false, "\"2025-06-01T00:00:00.5Z\"", newer) + "," + release(false, "\"2025-06-01T00:00:00.25Z\"", older) + "]",
       "https://github.com/o/r/releases/download/v2/latest.json"},
      {"letter case of the name matters", "[" + release(false, "\"2025-06-01T00:00:00Z\"", asset("Latest.json", "https://x/y")) + "]",
       std::nullopt},
      {"unparsable first match skips the release",
       "[" + release(false, "\"2025-06-01T00:00:00Z\"", older) + "," +
           release(false, "\"2025-07-01T00:00:00Z\"", asset("latest.json", "http://[bad") + "," + alpha) + "]",
       "https://github.com/o/r/releases/download/v1/latest.json"},
      {"no channel file", "[" + release(false, "\"2025-06-01T00:00:00Z\"", asset("app.msi", "https://x/app.msi")) + "]",
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(selected(c.list), c.expected) << c.name;
}

// Every test gets its own server. metadata_url_ points back at that server, so proxied candidates
// for it are routed there as well. list_ is a valid one-release list naming that URL.
class ResolveEndpoints : public ::testing::Test {
 protected:
  UpdateReleaseServer server_;
  platform::UpdateSources sources_ = server_.sources("");
  std::string metadata_url_ = server_.base() + "/o/r/releases/download/v2/latest.json";
  std::string list_ = "[" + release(false, "\"2025-06-01T00:00:00Z\"", asset("latest.json", metadata_url_)) + "]";
};

// Proxy 1 fails with 502 and proxy 2 answers with a list. The direct route is also set but never
// requested, which the request count of two confirms. The resolved endpoints are the candidates
// for the chosen metadata URL, not for the releases URL.
TEST_F(ResolveEndpoints, FirstProxyThatAnswersWithAListEndsTheSearch) {
  server_.route(server_.proxied(1, server_.releases_url()), {502, "bad gateway"});
  server_.route(server_.proxied(2, server_.releases_url()), {200, list_});
  server_.route(UpdateReleaseServer::kReleasesPath, {200, list_});
  auto endpoints = resolve_update_endpoints("0.2.2-1491", sources_);
  ASSERT_TRUE(endpoints) << endpoints.error();
  EXPECT_EQ(hrefs(*endpoints), (std::vector<std::string>{server_.base() + "/p1/" + metadata_url_,
                                                         server_.base() + "/p2/" + metadata_url_, metadata_url_}));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Headers are checked on the second request, the one that succeeded through proxy 2.
  EXPECT_EQ(requests[1].headers.at("accept"), "application/vnd.github+json");
  EXPECT_EQ(requests[1].headers.at("user-agent"), "brelto/0.2.2-1491");
}

// Each case gives the same answer on all three list candidates, so every candidate fails the same
// way before the pages fallback is used.
TEST_F(ResolveEndpoints, EveryFailureOfTheListEndsInThePagesFallback) {
  struct Case {
    const char* name;
    ScriptedAnswer answer;
  };
  const std::vector<Case> cases = {
      {"forbidden", {403, "rate limited"}},
      {"not a list", {200, R"({"message":"hi"})"}},
      {"a null date", {200, "[" + release(false, "null", asset("latest.json", metadata_url_)) + "]"}},
      {"no channel file", {200, "[" + release(false, "\"2025-06-01T00:00:00Z\"", "") + "]"}},
  };
  for (const auto& c : cases) {
    test_support::ScopedLogCapture logs;
    for (const auto& target : {server_.proxied(1, server_.releases_url()), server_.proxied(2, server_.releases_url()),
                               std::string(UpdateReleaseServer::kReleasesPath)}) {
      server_.route(target, c.answer);
    }
    auto endpoints = resolve_update_endpoints("1.0.0", sources_);
    ASSERT_TRUE(endpoints) << c.name << ": " << endpoints.error();
    EXPECT_EQ(hrefs(*endpoints), std::vector<std::string>{server_.pages_url()}) << c.name;
    const auto lines = logs.messages("brelto_lib::app_updater");
    // "no channel file" parses as a list, so the first candidate succeeds and only the fallback
    // line is logged. Every other case logs three candidate failures and then the fallback line,
    // four lines in all.
    const bool list_failed = std::string(c.name) != "no channel file";
    // One line per failed candidate, then the fallback's.
    ASSERT_EQ(lines.size(), list_failed ? 4u : 1u) << c.name;
    if (list_failed) {
      EXPECT_EQ(lines[0].rfind("releases API via " + server_.base() + "/p1/" + server_.releases_url() + " failed: ", 0), 0u)
          << lines[0];
    }
    if (std::string(c.name) == "forbidden") {
      const std::string direct = server_.releases_url();
      EXPECT_EQ(lines[2], "releases API via " + direct + " failed: GitHub releases request failed: HTTP status client "
                          "error (403 Forbidden) for url (" + direct + ")");
    }
    EXPECT_EQ(lines.back().rfind("update metadata: ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("; falling back to " + server_.pages_url()), std::string::npos) << lines.back();
  }
  // Three failing cases request all three list candidates, and "no channel file" stops after the
  // first one: 3 × 3 + 1 = 10. The pages fallback itself is never fetched during resolution.
  EXPECT_EQ(server_.targets().size(), 3u * 3u + 1u);
}

// Nothing answers on the API base and there are no proxies, yet the result is still the pages
// fallback. With pages_base set, the fallback is the base plus the repository name plus
// latest.json, and the owner does not appear. Only an unparsable fallback turns into an error.
TEST(ResolveEndpointsOffline, NoServerAtAllStillGivesTheFallbackAndABadFallbackIsTheOnlyError) {
  auto sources = platform::built_in_update_sources();
  sources.releases_owner_repo = "owner/repo";
  sources.api_base = "http://127.0.0.1:9";
  sources.proxy_prefixes = {};
  sources.pages_base = "http://localhost:9/pages";
  auto endpoints = resolve_update_endpoints("1.0.0", sources);
  ASSERT_TRUE(endpoints) << endpoints.error();
  EXPECT_EQ(hrefs(*endpoints), std::vector<std::string>{"http://localhost:9/pages/repo/latest.json"});
  sources.pages_base = "http://[broken";
  EXPECT_EQ(resolve_update_endpoints("1.0.0", sources).error().rfind("Invalid updater endpoint: ", 0), 0u);
}

}  // namespace
}  // namespace brelto::app_updater
