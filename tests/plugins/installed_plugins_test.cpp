/*
 * Tests list_plugins and parse_plugin_manifest against a plugins folder built inside a temp
 * folder. The fixture's plugin() helper writes a manifest.json into a named subfolder of root().
 * Listing is checked for which entries count as plugins and for its byte-wise order. Manifest
 * parsing is checked for the JSON record it produces, the problem codes it reports, and how it
 * detects styles.css.
 */
#include "plugins/installed_plugins.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "support/temp_folder.hpp"

namespace brelto::plugins {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_text_file;

// Keeps the listed order, so the sort itself is compared, not just membership.
std::vector<std::string> ids_of(const std::vector<InstalledPluginInfo>& plugins) {
  std::vector<std::string> ids;
  for (const auto& plugin : plugins) ids.push_back(plugin.id);
  return ids;
}

class InstalledPluginsTest : public ::testing::Test {
 protected:
  // The fixture never creates this folder itself; it exists only once plugin() or a test writes
  // into it.
  fs::path root() const { return temp_ / "plugins"; }
  void plugin(const std::string& folder, const std::string& manifest) {
    write_text_file(root() / folder / "manifest.json", manifest);
  }
  TempFolder temp_;
};

// A plugins folder that does not exist is a successful empty list, not an error.
TEST_F(InstalledPluginsTest, NoPluginsFolderIsAnEmptyList) {
  auto listed = list_plugins(root());
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

TEST_F(InstalledPluginsTest, OnlyRealFoldersOutsideStagingAreListedByteWiseSorted) {
  // Byte-wise, "B" (0x42) sorts before "a" (0x61), and "a-b" (0x2d) sorts before "a.b" (0x2e)
  // before "ab". ".staging" and ".other" are listed, while ".staging-1234", the plain file and the
  // symlinked folder are not.
  for (const char* name : {"b", "a", "B", "ab", "a.b", "a-b", ".staging", ".other"}) plugin(name, "{}");
  fs::create_directories(root() / ".staging-1234");
  write_text_file(root() / "file", "x");
  fs::create_directories(temp_ / "elsewhere");
  fs::create_symlink(temp_ / "elsewhere", root() / "link");
  auto listed = list_plugins(root());
  ASSERT_TRUE(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{".other", ".staging", "B", "a", "a-b", "a.b", "ab", "b"}));
}

// Making root a file makes reading it fail. The error carries kIo and a message that starts with
// the folder's path.
TEST_F(InstalledPluginsTest, AnUnreadablePluginsFolderIsAnIoError) {
  write_text_file(root(), "a file");
  auto listed = list_plugins(root());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, plugin_codes::kIo);
  EXPECT_TRUE(listed.error().message.starts_with("could not read " + root().string() + ": "));
}

// The eleven keys are id, path, name, version, description, author, apiVersion, minAppVersion,
// manifestText, hasStyles and problem. manifestText is the raw manifest re-encoded as a JSON
// string, and problem is null for a sound manifest.
TEST_F(InstalledPluginsTest, ASoundPluginIsWrittenWithAllElevenKeys) {
  const std::string manifest =
      R"({"id":"ab","name":"Ab","version":"1.2.0","description":"D","author":"Me","apiVersion":2,"minAppVersion":"0.2"})";
  plugin("ab", manifest);
  write_text_file(root() / "ab" / "styles.css", "");
  const auto info = parse_plugin_manifest(root() / "ab");
  EXPECT_EQ(json::write_compact(info),
            R"({"id":"ab","path":")" + (root() / "ab").string() +
                R"(","name":"Ab","version":"1.2.0","description":"D","author":"Me","apiVersion":2,"minAppVersion":"0.2","manifestText":)" +
                json::write_compact(manifest) + R"(,"hasStyles":true,"problem":null})");
}

// Without a manifest there is no text, but styles are still detected. Unparsable text is kept, but
// no fields are read. A differing id keeps the folder's id and still reads the name. A blank name
// is absent, and a non-object manifest is no problem but yields no fields.
TEST_F(InstalledPluginsTest, ProblemsOfTheManifestShowInTheRecord) {
  fs::create_directories(root() / "missing");
  write_text_file(root() / "missing" / "styles.css", "");
  auto info = parse_plugin_manifest(root() / "missing");
  EXPECT_EQ(info.problem, "missing-manifest");
  EXPECT_EQ(info.manifest_text, std::nullopt);
  EXPECT_TRUE(info.has_styles);

  plugin("broken", "{not json");
  info = parse_plugin_manifest(root() / "broken");
  EXPECT_EQ(info.problem, "invalid-manifest");
  EXPECT_EQ(info.manifest_text, "{not json");
  EXPECT_EQ(info.name, std::nullopt);

  plugin("ab", R"({"id":"cd","name":"Other"})");
  info = parse_plugin_manifest(root() / "ab");
  EXPECT_EQ(info.id, "ab");
  EXPECT_EQ(info.problem, "id-mismatch");
  EXPECT_EQ(info.name, "Other");

  plugin("noid", R"({"name":"  "})");
  info = parse_plugin_manifest(root() / "noid");
  EXPECT_EQ(info.problem, std::nullopt);
  EXPECT_EQ(info.name, std::nullopt);

  plugin("array", R"([{"id":"x","name":"y"}])");
  info = parse_plugin_manifest(root() / "array");
  EXPECT_EQ(info.problem, std::nullopt);
  EXPECT_EQ(info.name, std::nullopt);
  EXPECT_EQ(info.manifest_text, R"([{"id":"x","name":"y"}])");

  // An id with spaces around it is another id than the folder's.
  plugin("spaced", R"({"id":" spaced"})");
  EXPECT_EQ(parse_plugin_manifest(root() / "spaced").problem, "id-mismatch");
}

// has_styles follows links and needs a regular file. A directory named styles.css fails, a link to
// a real file passes, and a dangling link fails.
TEST_F(InstalledPluginsTest, StylesMustBeAFileLinksFollowed) {
  plugin("ab", "{}");
  fs::create_directories(root() / "ab" / "styles.css");
  EXPECT_FALSE(parse_plugin_manifest(root() / "ab").has_styles);
  plugin("cd", "{}");
  write_text_file(temp_ / "real.css", "");
  fs::create_symlink(temp_ / "real.css", root() / "cd" / "styles.css");
  EXPECT_TRUE(parse_plugin_manifest(root() / "cd").has_styles);
  plugin("ef", "{}");
  fs::create_symlink(temp_ / "gone.css", root() / "ef" / "styles.css");
  EXPECT_FALSE(parse_plugin_manifest(root() / "ef").has_styles);
}

}  // namespace
}  // namespace brelto::plugins
