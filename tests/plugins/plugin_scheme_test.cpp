/*
 * Tests serve_plugin_request, which answers a platform::SchemeRequest by finding a plugin file
 * under the app data folder and passing a platform::SchemeResponse to the given callback. The
 * fixture's request helper counts the callback calls and expects exactly one, so every test also
 * checks that each request is answered once. The tests cover which URI forms reach a file, how the
 * Origin header becomes Access-Control-Allow-Origin, which status each failure gets, and what is
 * logged.
 */
#include "plugins/plugin_scheme.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/bare_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::plugins {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_text_file;
using Headers = std::vector<std::pair<std::string, std::string>>;

class PluginSchemeTest : public ::testing::Test {
 protected:
  // Each test starts with one installed plugin file whose body the success cases compare against.
  PluginSchemeTest() { write_text_file(temp_ / "data" / "plugins" / "my-plugin" / "main.js", "console.log(1)"); }

  // Returns a default SchemeResponse if the callback never ran. The helper then reports the wrong
  // call count instead of throwing from an empty optional.
  platform::SchemeResponse request(std::string uri, Headers headers = {}, std::string method = "GET") {
    std::optional<platform::SchemeResponse> answer;
    int answers = 0;
    serve_plugin_request(app_, platform::SchemeRequest{std::move(method), std::move(uri), std::move(headers), "", "main"},
                         [&](platform::SchemeResponse response) {
                           ++answers;
                           answer = std::move(response);
                         });
    EXPECT_EQ(answers, 1);
    return answer.value_or(platform::SchemeResponse{});
  }

  TempFolder temp_;
  test_support::BareApp app_{platform::KnownFolders{.app_data = temp_ / "data"}};
};

std::string header(const platform::SchemeResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<none>";
}

// A custom-scheme URL, an http localhost URL with a query, and a bare path with a fragment all
// reach the same file. GET, HEAD and OPTIONS each get the full body and the same three headers.
TEST_F(PluginSchemeTest, AFileIsServedWhateverTheMethodQueryOrOriginForm) {
  for (const char* uri : {"breltoplugin://localhost/my-plugin/main.js", "http://breltoplugin.localhost/my-plugin/main.js?v=2",
                          "/my-plugin/main.js#top"}) {
    for (const char* method : {"GET", "HEAD", "OPTIONS"}) {
      const auto response = request(uri, {{"Origin", "https://app.localhost"}}, method);
      EXPECT_EQ(response.status, 200) << uri << " " << method;
      EXPECT_EQ(response.body, "console.log(1)");
      EXPECT_EQ(response.headers, (Headers{{"Content-Type", "text/javascript"},
                                           {"Access-Control-Allow-Origin", "https://app.localhost"},
                                           {"Cache-Control", "no-store"}}));
    }
  }
}

// With no Origin, "*" is sent. The header name is matched without regard to case, an empty value
// or a tab is echoed, and only the first of two Origin headers counts. A value with non-ASCII
// bytes or CR/LF falls back to "*". The success and 404 paths must agree on this.
TEST_F(PluginSchemeTest, TheOriginIsEchoedOnlyWhenPrintable) {
  const std::vector<std::pair<Headers, std::string>> rows = {
      {{}, "*"},
      {{{"Origin", "null"}}, "null"},
      {{{"origin", ""}}, ""},
      {{{"Origin", "a\tb"}}, "a\tb"},
      {{{"Origin", "caf\xc3\xa9"}}, "*"},
      {{{"Origin", "a\r\nSet-Cookie: x"}}, "*"},
      {{{"Origin", "first"}, {"Origin", "second"}}, "first"},
  };
  for (const auto& [headers, expected] : rows) {
    EXPECT_EQ(header(request("/my-plugin/main.js", headers), "Access-Control-Allow-Origin"), expected);
    EXPECT_EQ(header(request("/my-plugin/none.js", headers), "Access-Control-Allow-Origin"), expected);
  }
}

// A missing file or plugin gives 404. A path with no file, an unusable id, bad percent encoding, a
// parent escape or an empty URI gives 403. The body is the bare message without the code prefix.
TEST_F(PluginSchemeTest, FailuresAreAnsweredInPlainTextAndLoggedWithTheirCode) {
  test_support::ScopedLogCapture logs;
  struct Row {
    std::string uri;
    int status;
  };
  const std::vector<Row> rows = {
      {"/my-plugin/none.js", 404}, {"/other/main.js", 404}, {"/my-plugin", 403},
      {"/My-Plugin/main.js", 403}, {"/x/main.js", 403},     {"/my-plugin/a%zz", 403},
      {"/my-plugin/../x", 403},    {"", 403},
  };
  for (const auto& row : rows) {
    const auto response = request(row.uri);
    EXPECT_EQ(response.status, row.status) << row.uri;
    EXPECT_EQ(header(response, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(header(response, "Cache-Control"), "no-store");
    EXPECT_FALSE(response.body.starts_with("brelto:plugin:")) << response.body;
  }
  const auto lines = logs.messages("brelto_lib::plugins");
  // Each failing row writes exactly one log line, so lines[2] belongs to the third row,
  // "/my-plugin", and carries the code that the body leaves out.
  ASSERT_EQ(lines.size(), rows.size());
  EXPECT_EQ(lines[2], "plugin protocol: brelto:plugin:invalid-source: \"/my-plugin\" names no plugin file");
  EXPECT_EQ(request("/my-plugin").body, "\"/my-plugin\" names no plugin file");
}

// Without an app data folder the plugins root cannot be found, which gives a 500 whose body is
// that message. Like a success, it writes nothing to this log.
TEST_F(PluginSchemeTest, ASuccessIsNotLoggedAndAMissingDataFolderIsA500) {
  test_support::ScopedLogCapture logs;
  EXPECT_EQ(request("/my-plugin/main.js").status, 200);
  EXPECT_TRUE(logs.messages("brelto_lib::plugins").empty());

  test_support::BareApp no_data;
  std::optional<platform::SchemeResponse> answer;
  serve_plugin_request(no_data, platform::SchemeRequest{"GET", "/my-plugin/main.js", {}, "", "main"},
                       [&](platform::SchemeResponse response) { answer = std::move(response); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  EXPECT_TRUE(answer->body.starts_with("the app data directory is unavailable: ")) << answer->body;
  EXPECT_TRUE(logs.messages("brelto_lib::plugins").empty());
}

}  // namespace
}  // namespace brelto::plugins
