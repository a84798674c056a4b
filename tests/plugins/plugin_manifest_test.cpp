/*
 * Pins the plugin manifest rules: which ids are usable, how read_plugin_manifest_file bounds and
 * validates the file, and what read_manifest_values takes from the JSON. The file reader is tested
 * through a fixture whose temp folder holds a manifest.json that each test writes. The value
 * reader takes text directly, so those tests need no files.
 */
#include "plugins/plugin_manifest.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace brelto::plugins {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_text_file;

// Ids are two to 64 bytes of lower-case ASCII letters, digits and inner hyphens, with single dots
// between labels. No label may start or end with a hyphen, and no id may start or end with a dot.
// That also rules out staging-style names, parent references, control characters and non-ASCII
// bytes.
TEST(PluginIdTest, UsableIdsAreDottedLowerCaseLabelsOfTwoTo64Bytes) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"ab", true},
      {"my-plugin", true},
      {"com.example.tool", true},
      {"a1.b2-c3", true},
      {std::string(64, 'a'), true},
      {"a", false},
      {std::string(65, 'a'), false},
      {"My-plugin", false},
      {"my_plugin", false},
      {"my plugin", false},
      {"-ab", false},
      {"ab-", false},
      {".ab", false},
      {"ab.", false},
      {"a..b", false},
      {".staging-1234", false},
      {"a.-b", false},
      {"ab\n", false},
      {"", false},
      {"../x", false},
      {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const auto& [id, usable] : rows) EXPECT_EQ(is_usable_plugin_id(id), usable) << id;
}

class ManifestFileTest : public ::testing::Test {
 protected:
  fs::path manifest() const { return temp_ / "manifest.json"; }
  TempFolder temp_;
};

// The valid JSON is padded with spaces to exactly kMaxManifestBytes. One more space makes it too
// large, and the message states the cap in bytes.
TEST_F(ManifestFileTest, AManifestOfExactlyTheCapIsReadAndOneByteMoreIsTooLarge) {
  std::string text = "{\"id\":\"ab\"}";
  text.resize(kMaxManifestBytes, ' ');
  write_text_file(manifest(), text);
  auto read = read_plugin_manifest_file(manifest());
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, text);

  write_text_file(manifest(), text + " ");
  read = read_plugin_manifest_file(manifest());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, plugin_codes::kTooLarge);
  EXPECT_EQ(read.error().message, manifest().string() + " is larger than 262144 bytes");
}

// The error names the folder, not the manifest path, and text() puts the code in front as
// "brelto:plugin:missing-manifest: ".
TEST_F(ManifestFileTest, AMissingManifestNamesItsFolder) {
  auto read = read_plugin_manifest_file(manifest());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, plugin_codes::kMissingManifest);
  EXPECT_EQ(read.error().message, temp_.path().string() + " has no manifest.json");
  EXPECT_EQ(read.error().text(), "brelto:plugin:missing-manifest: " + temp_.path().string() + " has no manifest.json");
}

// The bytes and white space before the brace come back unchanged, since the reader does not strip
// or parse the text. A single byte that is not valid UTF-8 fails as kInvalidManifest, naming the
// file.
TEST_F(ManifestFileTest, TextIsGivenAsReadAndMustBeUtf8) {
  write_text_file(manifest(), "\xef\xbb\xbf {\"id\": \"ab\"}\n");
  auto read = read_plugin_manifest_file(manifest());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "\xef\xbb\xbf {\"id\": \"ab\"}\n");

  write_text_file(manifest(), "{\"name\": \"\xff\"}");
  read = read_plugin_manifest_file(manifest());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, plugin_codes::kInvalidManifest);
  EXPECT_EQ(read.error().message, manifest().string() + " is not UTF-8");
}

// A folder at the manifest path exists, so it fails as kUnreadable rather than as a missing
// manifest. Only the prefix is checked because the operating system's reason follows it.
TEST_F(ManifestFileTest, AFolderNamedLikeTheManifestIsUnreadable) {
  fs::create_directory(manifest());
  auto read = read_plugin_manifest_file(manifest());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, plugin_codes::kUnreadable);
  EXPECT_TRUE(read.error().message.starts_with("could not read " + manifest().string() + ": "));
}

// A text made only of white space becomes nullopt, and so do a number and null. Non-blank texts
// keep their spaces, the key minAppVersion fills min_app_version, and unknown keys are ignored.
TEST(ManifestValuesTest, TextsAreTakenWhenNotBlankAndKeptUntrimmed) {
  auto values = read_manifest_values(
      R"({"id":"ab","name":" Name ","version":"   ","description":7,"author":null,"minAppVersion":"1.0","x":[]})");
  ASSERT_TRUE(values);
  EXPECT_EQ(values->id, "ab");
  EXPECT_EQ(values->name, " Name ");
  EXPECT_EQ(values->version, std::nullopt);
  EXPECT_EQ(values->description, std::nullopt);
  EXPECT_EQ(values->author, std::nullopt);
  EXPECT_EQ(values->min_app_version, "1.0");
  // Unicode white space counts as blank too.
  values = read_manifest_values("{\"name\":\"\xe3\x80\x80\\t\"}");
  ASSERT_TRUE(values);
  EXPECT_EQ(values->name, std::nullopt);
}

// Negative numbers and INT64_MAX are kept. Anything past the signed 64-bit range, a fraction even
// when it is whole like "2.0", an exponent, a string or a boolean leaves api_version empty. In
// every one of these cases the parse itself still succeeds.
TEST(ManifestValuesTest, ApiVersionIsTakenOnlyAsA64BitSignedInteger) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> rows = {
      {"2", 2},
      {"-1", -1},
      {"-3", -3},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"2.0", std::nullopt},
      {"2.5", std::nullopt},
      {"1e3", std::nullopt},
      {"\"2\"", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& [json, expected] : rows) {
    auto values = read_manifest_values("{\"apiVersion\":" + json + "}");
    ASSERT_TRUE(values) << json;
    EXPECT_EQ(values->api_version, expected) << json;
  }
}

// Valid JSON that is not an object yields empty values, not an error. Only text that fails to
// parse is an error: empty text, an unclosed brace, trailing text and single-quoted keys.
TEST(ManifestValuesTest, OnlyAnObjectYieldsValuesAndTextThatIsNotJsonIsAnError) {
  for (const char* text : {"[{\"id\":\"ab\"}]", "\"ab\"", "12", "{}", "null"}) {
    auto values = read_manifest_values(text);
    ASSERT_TRUE(values) << text;
    EXPECT_EQ(values->id, std::nullopt) << text;
    EXPECT_EQ(values->name, std::nullopt) << text;
  }
  for (const char* text : {"", "{", "{\"id\":\"ab\"} x", "{'id':'ab'}"}) EXPECT_FALSE(read_manifest_values(text)) << text;
}

}  // namespace
}  // namespace brelto::plugins
