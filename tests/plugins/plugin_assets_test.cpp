/*
 * Checks how serve_plugin_asset turns a request path into a file under a plugins root. It decodes
 * percent escapes, treats backslashes as separators, picks a MIME type, and refuses paths that
 * leave a plugin, name no file, are badly encoded or pass the served-size cap. The fixture builds
 * one plugin tree per test. Each table row is run through serve_plugin_asset and compared either
 * by bytes and type or by error code and message. Two separate tests pin plugin_asset_mime_type's
 * extension table and the header order of plugin_text_response.
 */
#include "plugins/plugin_assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace brelto::plugins {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_text_file;

// Gives every test the same small plugins tree inside a fresh TempFolder, so rows can name files
// and folders by their path.
class PluginAssetsTest : public ::testing::Test {
 protected:
  // Each name tests one decoding case. The space and upper-case extension need %20 and a
  // case-blind type lookup. The '+' must stay a literal plus. The file named "%2e" is reached only
  // by double encoding. The empty "assets" folder gives the "is not a file" case, and ".staging-1"
  // shows that a dot-led folder is never taken as a plugin id.
  PluginAssetsTest() {
    write_text_file(root() / "my-plugin" / "main.js", "js");
    write_text_file(root() / "my-plugin" / "img" / "logo big.PNG", "png");
    write_text_file(root() / "my-plugin" / "a+b.css", "plus");
    write_text_file(root() / "my-plugin" / "%2e", "literal");
    fs::create_directories(root() / "my-plugin" / "assets");
    write_text_file(root() / ".staging-1" / "x.js", "staged");
  }
  fs::path root() const { return temp_ / "plugins"; }
  TempFolder temp_;
};

TEST_F(PluginAssetsTest, FilesOfAPluginAreServedWithTheirType) {
  struct Row {
    std::string path;
    std::string bytes;
    std::string_view type;
  };
  // Leading slashes may be absent or doubled, a backslash counts as a separator, and "." or empty
  // segments inside the file part are dropped. Percent decoding runs exactly once:
  // "/my-plugin/%252e" becomes "/my-plugin/%2e", which serves the literal "%2e" file, and since
  // that name has no dot its type is application/octet-stream.
  const std::vector<Row> rows = {
      {"/my-plugin/main.js", "js", "text/javascript"},
      {"//my-plugin/main.js", "js", "text/javascript"},
      {"my-plugin/main.js", "js", "text/javascript"},
      {"/my-plugin/img/logo%20big.PNG", "png", "image/png"},
      {"/my-plugin/img\\logo%20big.PNG", "png", "image/png"},
      {"/my-plugin/./img//logo big.PNG", "png", "image/png"},
      {"/my-plugin/a+b.css", "plus", "text/css"},
      {"/my-plugin/%252e", "literal", "application/octet-stream"},
  };
  for (const auto& row : rows) {
    auto asset = serve_plugin_asset(root(), row.path);
    // ASSERT stops the loop at the first failed row, so the later lines never dereference an empty
    // result.
    ASSERT_TRUE(asset) << row.path << ": " << asset.error().text();
    EXPECT_EQ(asset->bytes, row.bytes) << row.path;
    EXPECT_EQ(asset->mime_type, row.type) << row.path;
  }
}

TEST_F(PluginAssetsTest, RequestsThatLeaveAPluginOrNameNoFileAreRefused) {
  struct Row {
    std::string path;
    std::string_view code;
    std::string message;
  };
  // Errors quote the decoded text. "%2e%2e" is checked as the id "..", and
  // "/my-plugin/%2e%2e/x.js" reports "../x.js". After the id, a doubled slash leaves a leading "/"
  // that counts as an absolute path, unlike doubled leading slashes before the id. A drive letter,
  // or ".." between backslashes, is also refused. Non-hex escapes, a truncated escape, and an
  // escape decoding to a byte that is not UTF-8 are encoding errors.
  const std::vector<Row> rows = {
      {"/my-plugin", plugin_codes::kInvalidSource, "\"/my-plugin\" names no plugin file"},
      {"/my-plugin/", plugin_codes::kInvalidSource, "\"/my-plugin/\" names no plugin file"},
      {"/", plugin_codes::kInvalidSource, "\"/\" names no plugin file"},
      {"/My-Plugin/main.js", plugin_codes::kUnsafeId, "\"My-Plugin\" is not a usable plugin id"},
      {"/.staging-1/x.js", plugin_codes::kUnsafeId, "\".staging-1\" is not a usable plugin id"},
      {"/x/main.js", plugin_codes::kUnsafeId, "\"x\" is not a usable plugin id"},
      {"/%2e%2e/plugins/x", plugin_codes::kUnsafeId, "\"..\" is not a usable plugin id"},
      {"/my-plugin/../other/x.js", plugin_codes::kUnsafeId, "\"../other/x.js\" is not a path inside a plugin"},
      {"/my-plugin/%2e%2e/x.js", plugin_codes::kUnsafeId, "\"../x.js\" is not a path inside a plugin"},
      {"/my-plugin//x.js", plugin_codes::kUnsafeId, "\"/x.js\" is not a path inside a plugin"},
      {"/my-plugin/C:/x.js", plugin_codes::kUnsafeId, "\"C:/x.js\" is not a path inside a plugin"},
      {"/my-plugin/a\\..\\x.js", plugin_codes::kUnsafeId, "\"a\\..\\x.js\" is not a path inside a plugin"},
      {"/my-plugin/a%zz.js", plugin_codes::kInvalidSource, "the request path is not valid percent-encoding"},
      {"/my-plugin/a.js%", plugin_codes::kInvalidSource, "the request path is not valid percent-encoding"},
      {"/my-plugin/a.js%4", plugin_codes::kInvalidSource, "the request path is not valid percent-encoding"},
      {"/my-plugin/%ff.js", plugin_codes::kInvalidSource, "the request path is not valid percent-encoding"},
      {"/my-plugin/assets", plugin_codes::kNotInstalled, (root() / "my-plugin" / "assets").string() + " is not a file"},
  };
  for (const auto& row : rows) {
    auto asset = serve_plugin_asset(root(), row.path);
    ASSERT_FALSE(asset) << row.path;
    EXPECT_EQ(asset.error().code, row.code) << row.path;
    EXPECT_EQ(asset.error().message, row.message) << row.path;
  }
  // A plugin folder that is absent surfaces as a failed read. Only the prefix is compared because
  // the rest is the operating system's reason.
  auto missing = serve_plugin_asset(root(), "/other-plugin/main.js");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, plugin_codes::kNotInstalled);
  EXPECT_TRUE(missing.error().message.starts_with(
      "could not read " + (root() / "other-plugin" / "main.js").string() + ": "));
}

// resize_file produces a file of exactly the cap without building the bytes in memory, so both
// sides of the limit can be tested cheaply.
TEST_F(PluginAssetsTest, AFileOfExactlyTheCapIsServedAndOneByteMoreIsNot) {
  const fs::path big = root() / "my-plugin" / "big.bin";
  write_text_file(big, "");
  fs::resize_file(big, kMaxServedPluginFileBytes);
  auto asset = serve_plugin_asset(root(), "/my-plugin/big.bin");
  ASSERT_TRUE(asset) << asset.error().text();
  EXPECT_EQ(asset->bytes.size(), kMaxServedPluginFileBytes);

  // One byte past the cap is refused with kTooLarge, and the message spells out the cap as a
  // decimal byte count.
  fs::resize_file(big, kMaxServedPluginFileBytes + 1);
  asset = serve_plugin_asset(root(), "/my-plugin/big.bin");
  ASSERT_FALSE(asset);
  EXPECT_EQ(asset.error().code, plugin_codes::kTooLarge);
  EXPECT_EQ(asset.error().message, big.string() + " is larger than the 33554432 bytes the plugin protocol serves");
}

// Only the text after the final dot of the last path component counts, compared without regard to
// case. A name whose only dot is its first character (".css") has no extension. "a.tar.gz", an
// empty extension and an unknown extension all fall back to application/octet-stream, as does
// "dir.js/file", whose ".js" belongs to a folder.
TEST(PluginAssetMimeTypeTest, TheTypeComesFromTheLastExtension) {
  const std::vector<std::pair<std::string, std::string_view>> rows = {
      {"a.js", "text/javascript"},    {"a.mjs", "text/javascript"},     {"x.JS", "text/javascript"},
      {".hidden.css", "text/css"},    {"a.json", "application/json"},    {"a.map", "application/json"},
      {"a.html", "text/html"},        {"a.htm", "text/html"},            {"a.md", "text/plain; charset=utf-8"},
      {"a.txt", "text/plain; charset=utf-8"}, {"a.svg", "image/svg+xml"}, {"a.png", "image/png"},
      {"a.jpg", "image/jpeg"},        {"a.JPEG", "image/jpeg"},          {"a.gif", "image/gif"},
      {"a.webp", "image/webp"},       {"a.woff", "font/woff"},           {"a.woff2", "font/woff2"},
      {"a.ttf", "font/ttf"},          {"a.otf", "font/otf"},             {"README", "application/octet-stream"},
      {".css", "application/octet-stream"}, {"a.tar.gz", "application/octet-stream"},
      {"dir.js/file", "application/octet-stream"}, {"a.", "application/octet-stream"},
      {"a.\xff", "application/octet-stream"},
  };
  for (const auto& [name, type] : rows) EXPECT_EQ(plugin_asset_mime_type(name), type) << name;
}

// The origin argument is copied into Access-Control-Allow-Origin unchanged, and the headers must
// come in exactly this order because the vector is compared as a whole.
TEST(PluginTextResponseTest, CarriesTheFixedHeadersInOrder) {
  const auto response = plugin_text_response(404, "gone", "https://x");
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.headers, (std::vector<std::pair<std::string, std::string>>{
                                  {"Content-Type", "text/plain; charset=utf-8"},
                                  {"Access-Control-Allow-Origin", "https://x"},
                                  {"Cache-Control", "no-store"}}));
  EXPECT_EQ(response.body, "gone");
}

}  // namespace
}  // namespace brelto::plugins
