#include "platform/page_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_data/embedded_page.hpp"
#include "page_data/page_test_helpers.hpp"

namespace brelto::page_data {
namespace {

using platform::PagePolicy;
using platform::SchemeResponse;

// Returns the first header with exactly this name. A missing header gives the marker text so it
// can still be compared.
std::string header_of(const SchemeResponse& response, std::string_view name) {
  for (auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

PagePolicy app_policy() { return PagePolicy{platform::production_csp(), platform::csp_exempt_directives()}; }

struct ServeCase {
  const char* uri;
  const char* served;
};

TEST(PageServerTest, RequestsAreAnsweredWithTheFirstCandidateThatExists) {
  const auto files = embedded_page_files();
  // Query and fragment are dropped, backslashes become slashes, dot and empty components are
  // removed, and percent escapes are decoded. Any URI that finds no file falls back to the entry
  // page, including routes, other casing, a bare folder and escapes that are not valid UTF-8.
  const std::vector<ServeCase> cases = {
      {"page://localhost/", "/index.html"},
      {"page://localhost", "/index.html"},
      {"page://localhost/index.html", "/index.html"},
      {"page://localhost/index", "/index.html"},
      {"page://localhost/vault/notes/some-route", "/index.html"},
      {"page://localhost/assets/index-Cx7Qm2Lp.js?v=3#top", "/assets/index-Cx7Qm2Lp.js"},
      {"page://localhost/assets/index-Cx7Qm2Lp.js/", "/assets/index-Cx7Qm2Lp.js"},
      {"page://localhost/assets\\editor-Hk3n_Y8a.js", "/assets/editor-Hk3n_Y8a.js"},
      {"page://localhost/./assets//editor-Hk3n_Y8a.js", "/assets/editor-Hk3n_Y8a.js"},
      {"page://localhost/assets/%C3%BCn%C3%AFc%C3%B8d%C3%A9-Zz9_Yy8-.svg", "/assets/\xc3\xbcn\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9-Zz9_Yy8-.svg"},
      {"page://localhost/%61ssets/editor-Hk3n_Y8a.js", "/assets/editor-Hk3n_Y8a.js"},
      // ".." stays a component, which no key holds.
      {"page://localhost/assets/../brelto-icon.svg", "/index.html"},
      {"page://localhost/Assets/editor-Hk3n_Y8a.js", "/index.html"},
      {"page://localhost/assets/", "/index.html"},
      {"page://localhost/assets/%ff%fe.js", "/index.html"},
  };
  for (const ServeCase& c : cases) {
    auto found = platform::find_page_file(files, c.uri);
    ASSERT_TRUE(found) << c.uri;
    EXPECT_EQ(found->path, c.served) << c.uri;
    EXPECT_EQ(found->content, *files.fetch_file(c.served)) << c.uri;
  }
}

TEST(PageServerTest, AFolderWithATrailingSlashTriesItsPathThenHtmlThenIndexThenTheEntryPage) {
  // The path with its trailing slash removed comes first, then with .html added, then with
  // /index.html added, and the entry page last. The root's path already becomes /index.html, so
  // its list repeats that key.
  EXPECT_EQ(platform::page_candidate_keys("page://localhost/assets/"),
            (std::vector<std::string>{"/assets", "/assets.html", "/assets/index.html", "/index.html"}));
  EXPECT_EQ(platform::page_candidate_keys("page://localhost/"),
            (std::vector<std::string>{"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}));
  // Bytes that are not UTF-8 become the replacement character.
  EXPECT_EQ(platform::page_candidate_keys("page://localhost/a%ffb")[0], "/a\xef\xbf\xbd" "b");
}

TEST(PageServerTest, AnHtmlAnswerCarriesThePolicyWithEveryScriptHashAndAPlainStyleSrc) {
  const auto files = embedded_page_files();
  // A route with no file of its own is answered with the entry page and status 200.
  const SchemeResponse response = platform::serve_page_request(files, app_policy(), "page://localhost/settings");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(header_of(response, "Content-Type"), "text/html");
  const std::string policy = header_of(response, "Content-Security-Policy");
  const auto hashes = files.csp_hashes_for("/index.html");
  ASSERT_EQ(hashes.size(), files.shared_hashes().size() + 1);
  for (const auto& hash : hashes) EXPECT_NE(policy.find(std::string(hash.text)), std::string::npos) << hash.text;
  // The hashes join script-src and nothing else.
  std::size_t script_src = policy.find("script-src ");
  std::size_t script_end = policy.find(';', script_src);
  const std::string script = policy.substr(script_src, script_end == std::string::npos ? std::string::npos : script_end - script_src);
  for (const auto& hash : hashes) EXPECT_NE(script.find(std::string(hash.text)), std::string::npos);
  // style-src must end right after unsafe-inline, which shows no hash was added to it.
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline'"), std::string::npos);
  EXPECT_EQ(policy.find("style-src 'self' 'unsafe-inline' "), std::string::npos);
  EXPECT_EQ(response.body, *files.fetch_file("/index.html"));
}

TEST(PageServerTest, OtherFilesGoOutWithTheirMediaTypeAndNoPolicy) {
  const auto files = embedded_page_files();
  // The media type follows the extension. The .version file has no known one and falls back to
  // octet-stream.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/assets/index-Cx7Qm2Lp.js", "text/javascript"},   {"/pdfjs/wasm/worker.min-Pq8s_2Lk.mjs", "text/javascript"},
      {"/assets/index-DZ5_pR2e.css", "text/css"},          {"/pdfjs/wasm/tiny-Wq1e9Rt0.wasm", "application/wasm"},
      {"/brelto-icon.svg", "image/svg+xml"},                {"/assets/inter-latin-400-normal-Bq7dK2x9.woff2", "font/woff2"},
      {"/pdfjs/.version", "application/octet-stream"},
  };
  for (auto& [path, type] : cases) {
    const SchemeResponse response = platform::serve_page_request(files, app_policy(), std::string("page://localhost") + path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(header_of(response, "Content-Type"), type) << path;
    EXPECT_EQ(header_of(response, "Content-Security-Policy"), "<absent>") << path;
    EXPECT_EQ(response.body, *files.fetch_file(path)) << path;
  }
}

TEST(PageServerTest, WithoutAnEntryPageARequestIsNotFound) {
  // An empty table has no entry page to fall back on, so even the root answers 404 and the lookup
  // finds nothing.
  const platform::EmbeddedPageFiles nothing;
  const SchemeResponse response = platform::serve_page_request(nothing, app_policy(), "page://localhost/");
  EXPECT_EQ(response.status, 404);
  EXPECT_FALSE(platform::find_page_file(nothing, "page://localhost/index.html"));
}

}  // namespace
}  // namespace brelto::page_data
