/*
 * Checks the production and development content security policies, both as directive maps and as
 * written text. It covers the exact sources of each directive, the sources production must lack,
 * what the development server adds, and a write-and-read round trip. It also checks how page
 * hashes join script-src or style-src unless that directive is exempt. The split, read_policy and
 * has_source helpers parse the written form ("; " between directives, a space after each name)
 * back into maps and tokens, so text output can be compared with production_csp.
 */
#include "platform/content_security_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelto::platform {
namespace {

// Splits at every occurrence and keeps empty pieces. For example, "a; ; b" split on "; " gives
// "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + separator.size();
  }
}

// The name is the text before the first space and the sources are the rest. emplace refuses a name
// already present, so a repeated directive is reported as a test failure and its first value is
// kept.
CspDirectiveMap read_policy(const std::string& text) {
  CspDirectiveMap map;
  for (const std::string& directive : split(text, "; ")) {
    const std::size_t space = directive.find(' ');
    EXPECT_TRUE(map.emplace(directive.substr(0, space), directive.substr(space + 1)).second) << directive;
  }
  return map;
}

bool has_source(const std::string& sources, const std::string& source) {
  for (const std::string& s : split(sources, " ")) {
    if (s == source) return true;
  }
  return false;
}

TEST(ContentSecurityPolicyTest, ProductionHasTwelveDirectivesWithTheirSources) {
  const CspDirectiveMap csp = production_csp();
  // Twelve directives, each compared in full below, so an extra or missing source anywhere fails
  // the test.
  EXPECT_EQ(csp.size(), 12u);
  EXPECT_EQ(csp.at("default-src"), "'self' ipc: http://ipc.localhost");
  EXPECT_EQ(csp.at("style-src"), "'self' 'unsafe-inline'");
  EXPECT_EQ(csp.at("style-src-attr"), "'unsafe-inline'");
  EXPECT_EQ(csp.at("worker-src"), "'self' blob:");
  EXPECT_EQ(csp.at("object-src"), "'self' asset: http://asset.localhost");
  EXPECT_EQ(csp.at("frame-src"), "'self' asset: http://asset.localhost data:");
  EXPECT_EQ(csp.at("media-src"), "'self' asset: http://asset.localhost data: blob: https:");
  EXPECT_EQ(csp.at("img-src"),
            "'self' asset: http://asset.localhost breltoplugin: http://breltoplugin.localhost "
            "https://breltoplugin.localhost data: blob: https:");
  EXPECT_EQ(csp.at("font-src"),
            "'self' breltoplugin: http://breltoplugin.localhost https://breltoplugin.localhost data: vuvarerizi: "
            "http://vuvarerizi.localhost https://vuvarerizi.localhost");
  EXPECT_EQ(csp.at("style-src-elem"),
            "'self' 'unsafe-inline' breltoplugin: http://breltoplugin.localhost https://breltoplugin.localhost");
  // The two ingest origins appear in the same order in connect-src and script-src; script-src then
  // adds the two asset origins after them.
  const std::string ingest = std::string(kAnalyticsIngestUs) + " " + std::string(kAnalyticsIngestEu);
  EXPECT_EQ(csp.at("connect-src"),
            "'self' ipc: http://ipc.localhost data: asset: http://asset.localhost blob: ws://localhost:9710 "
            "ws://127.0.0.1:9710 ws://localhost:9711 ws://127.0.0.1:9711 " + ingest);
  EXPECT_EQ(csp.at("script-src"), "'self' 'wasm-unsafe-eval' breltoplugin: http://breltoplugin.localhost "
                                  "https://breltoplugin.localhost " + ingest + " " + std::string(kAnalyticsAssetsUs) +
                                      " " + std::string(kAnalyticsAssetsEu));
  // Each analytics constant must be a bare https origin with no trailing slash, as the joined
  // source lists above need it.
  for (std::string_view origin : {kAnalyticsIngestUs, kAnalyticsIngestEu, kAnalyticsAssetsUs, kAnalyticsAssetsEu}) {
    EXPECT_TRUE(origin.starts_with("https://")) << origin;
    EXPECT_FALSE(origin.ends_with("/")) << origin;
  }
}

TEST(ContentSecurityPolicyTest, ProductionRefusesWhatItDoesNotName) {
  const CspDirectiveMap csp = production_csp();
  // No directive-wide eval, inline or bare "https:" source may appear, so scripts, fonts and
  // connections are limited to the sources named above.
  EXPECT_FALSE(has_source(csp.at("script-src"), "'unsafe-eval'"));
  EXPECT_FALSE(has_source(csp.at("script-src"), "'unsafe-inline'"));
  EXPECT_FALSE(has_source(csp.at("script-src"), "https:"));
  EXPECT_FALSE(has_source(csp.at("font-src"), "https:"));
  EXPECT_FALSE(has_source(csp.at("connect-src"), "https:"));
  // Port 5202 belongs only to the development policy below. Production opens websockets only on
  // 9710 and 9711.
  EXPECT_FALSE(has_source(csp.at("connect-src"), "ws://127.0.0.1:5202"));
  EXPECT_TRUE(has_source(csp.at("connect-src"), "ws://127.0.0.1:9711"));
}

TEST(ContentSecurityPolicyTest, TheDevelopmentPolicyAddsTheDevServerAndKeepsTheRest) {
  const std::string dev = development_csp();
  // Checked as written text: no empty directive between separators and no trailing separator.
  EXPECT_EQ(dev.find(";;"), std::string::npos);
  EXPECT_NE(dev.back(), ';');
  const std::vector<std::string> directives = split(dev, "; ");
  // The written development policy must list exactly these twelve directives in this order, each
  // followed by a space.
  const std::vector<std::string> order = {"default-src", "script-src", "connect-src", "worker-src",
                                          "img-src",     "style-src",  "style-src-elem", "style-src-attr",
                                          "font-src",    "media-src",  "object-src",  "frame-src"};
  ASSERT_EQ(directives.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_TRUE(directives[i].starts_with(order[i] + " ")) << directives[i];

  const CspDirectiveMap parsed = read_policy(dev);
  const CspDirectiveMap production = production_csp();
  // Nine directives match production exactly; only default-src, script-src and connect-src differ.
  for (const char* same : {"worker-src", "img-src", "style-src", "style-src-elem", "style-src-attr", "font-src",
                           "media-src", "object-src", "frame-src"}) {
    EXPECT_EQ(parsed.at(same), production.at(same)) << same;
  }
  EXPECT_EQ(parsed.at("default-src"),
            "'self' ipc: http://ipc.localhost http://localhost:5202 http://127.0.0.1:5202 asset: "
            "http://asset.localhost data: blob: https:");
  EXPECT_TRUE(parsed.at("script-src").starts_with("'self' 'unsafe-inline' 'unsafe-eval' http://localhost:5202 "
                                                  "http://127.0.0.1:5202 breltoplugin:"));
  // Development script-src adds 'unsafe-inline' and 'unsafe-eval' but does not carry
  // 'wasm-unsafe-eval'.
  EXPECT_FALSE(has_source(parsed.at("script-src"), "'wasm-unsafe-eval'"));
  EXPECT_TRUE(parsed.at("connect-src").starts_with(
      "'self' ipc: http://ipc.localhost http://localhost:5202 http://127.0.0.1:5202 data: asset: "
      "http://asset.localhost blob: ws://localhost:5202 ws://127.0.0.1:5202 ws://localhost:9710"));
}

TEST(ContentSecurityPolicyTest, WrittenOutAndReadBackTheMapIsTheSame) {
  // The round trip holds only if write_csp joins directives with "; " and puts a single space
  // after each name. The exempt list is exactly style-src.
  EXPECT_EQ(read_policy(write_csp(production_csp())), production_csp());
  EXPECT_EQ(csp_exempt_directives(), std::vector<std::string>{"style-src"});
}

TEST(ContentSecurityPolicyTest, HashesJoinScriptSrcButNeverAnExemptDirective) {
  const PageCspHash hashes[] = {{CspHashKind::Script, "'sha256-one'"}, {CspHashKind::Style, "'sha256-two'"},
                                {CspHashKind::Script, "'sha256-three'"}};
  const std::vector<std::string> exempt = csp_exempt_directives();
  // With style-src exempt, the Script hashes join script-src in the order given ("one", then
  // "three"), the Style hash is dropped, and the count stays at twelve.
  CspDirectiveMap with = read_policy(csp_for_html(production_csp(), exempt, hashes));
  EXPECT_EQ(with.at("script-src"), production_csp().at("script-src") + " 'sha256-one' 'sha256-three'");
  EXPECT_EQ(with.at("style-src"), "'self' 'unsafe-inline'");
  EXPECT_EQ(with.size(), 12u);

  const std::vector<std::string> none;
  // With nothing exempt, the Style hash joins style-src after its existing sources.
  CspDirectiveMap open = read_policy(csp_for_html(production_csp(), none, hashes));
  EXPECT_EQ(open.at("style-src"), "'self' 'unsafe-inline' 'sha256-two'");
  // The match is exact: another case names no directive.
  const std::vector<std::string> upper = {"STYLE-SRC", "script-src "};
  // "script-src " with its trailing space does not exempt script-src either, so both Script hashes
  // still join it.
  CspDirectiveMap other = read_policy(csp_for_html(production_csp(), upper, hashes));
  EXPECT_EQ(other.at("style-src"), "'self' 'unsafe-inline' 'sha256-two'");
  EXPECT_EQ(other.at("script-src"), production_csp().at("script-src") + " 'sha256-one' 'sha256-three'");
}

}  // namespace
}  // namespace brelto::platform
