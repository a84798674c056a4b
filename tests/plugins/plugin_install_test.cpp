/*
 * Exercises installing, replacing and removing plugins under a plugins root. install_plugin_files
 * reads the manifest id from a source folder or .zip, checks it, and places the content at
 * root/<id>. The tests confirm that nothing but plugin folders remains afterwards and that a
 * refused id creates nothing. move_plugin_into_place is called directly to show that a failed
 * final move keeps both the installed version and the new content where they were. plugins_dir
 * resolves the root from the app's known folders, and remove_installed_plugin checks the id before
 * deleting.
 */
#include "plugins/plugin_install.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bare_app.hpp"
#include "support/path_arguments.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_builder.hpp"

namespace brelto::plugins {
namespace {

namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::tree_of;
using test_support::write_text_file;
using test_support::write_zip;

// Holds one TempFolder per test. The plugins root sits at data/plugins below it and is not created
// in advance.
class PluginInstallTest : public ::testing::Test {
 protected:
  fs::path root() const { return temp_ / "data" / "plugins"; }
  // Writes a manifest and a main.js whose text names the folder, so a later read shows which
  // source got installed. Calls that reuse a name, such as the default "src", overwrite the same
  // folder.
  fs::path source(const std::string& manifest, const std::string& name = "src") {
    write_text_file(temp_ / name / "manifest.json", manifest);
    write_text_file(temp_ / name / "main.js", "main of " + name);
    return temp_ / name;
  }
  TempFolder temp_;
};

TEST_F(PluginInstallTest, PluginsDirIsInTheAppDataFolderOrAPageError) {
  // BareApp only carries the known folders. plugins_dir must derive the path without creating
  // anything, as the next check on the data folder shows.
  test_support::BareApp app(platform::KnownFolders{.app_data = temp_ / "data"});
  EXPECT_EQ(plugins_dir(app), temp_ / "data" / "plugins");
  EXPECT_FALSE(fs::exists(temp_ / "data"));
  // A BareApp with no app data folder makes plugins_dir fail. Its error is a plain string that
  // already carries the "brelto:plugin:io:" code prefix, unlike the coded errors elsewhere.
  test_support::BareApp none;
  auto missing = plugins_dir(none);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("brelto:plugin:io: the app data directory is unavailable: "));
}

TEST_F(PluginInstallTest, ANewPluginLandsInItsOwnFolderWithNoStagingLeft) {
  auto installed = install_plugin_files(root(), source(R"({"id":"my-plugin","name":"Mine"})"));
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(installed->id, "my-plugin");
  EXPECT_EQ(installed->path, (root() / "my-plugin").string());
  EXPECT_EQ(installed->name, "Mine");
  EXPECT_EQ(installed->problem, std::nullopt);
  // Seeing only "my-plugin" in the root proves that no staging or set-aside folder was left
  // behind.
  EXPECT_EQ(names_in(root()), std::vector<std::string>{"my-plugin"});
  EXPECT_EQ(read_text_file(root() / "my-plugin" / "main.js"), "main of src");
}

// The file added after the first install must vanish, which shows that a reinstall replaces the
// folder instead of merging into it.
TEST_F(PluginInstallTest, ReinstallingReplacesTheWholeFolder) {
  ASSERT_TRUE(install_plugin_files(root(), source(R"({"id":"ab","version":"1"})", "v1")));
  write_text_file(root() / "ab" / "only-old.js", "old");
  auto installed = install_plugin_files(root(), source(R"({"id":"ab","version":"2"})", "v2"));
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(installed->version, "2");
  EXPECT_FALSE(fs::exists(root() / "ab" / "only-old.js"));
  EXPECT_EQ(read_text_file(root() / "ab" / "main.js"), "main of v2");
  EXPECT_EQ(names_in(root()), std::vector<std::string>{"ab"});
}

// The single top folder "pkg" is unwrapped and its contents land under the manifest id "nested".
// tree_of reports folders as the value "folder". An archive with its files at the root installs as
// is.
TEST_F(PluginInstallTest, AnArchiveInstallsTheContentOfItsOneTopFolder) {
  const fs::path nested = write_zip(temp_ / "nested.zip", {{"pkg/", ""},
                                                            {"pkg/manifest.json", R"({"id":"nested"})"},
                                                            {"pkg/lib/a.js", "a", true}});
  ASSERT_TRUE(install_plugin_files(root(), nested));
  EXPECT_EQ(tree_of(root() / "nested"), (std::map<std::string, std::string>{
                                            {"lib", "folder"}, {"lib/a.js", "a"}, {"manifest.json", R"({"id":"nested"})"}}));
  const fs::path flat = write_zip(temp_ / "flat.zip", {{"manifest.json", R"({"id":"flat"})"}, {"a.js", "a"}});
  ASSERT_TRUE(install_plugin_files(root(), flat));
  EXPECT_EQ(names_in(root() / "flat"), (std::vector<std::string>{"a.js", "manifest.json"}));
  EXPECT_EQ(names_in(root()), (std::vector<std::string>{"flat", "nested"}));
}

// A parse failure, a non-string id, an array at the top level and a blank id all count as no
// usable id. An id with surrounding spaces is not trimmed, so it reaches the id check and fails as
// unsafe. Messages are compared by prefix because the parser's detail follows the fixed part.
TEST_F(PluginInstallTest, TheManifestIdDecidesAndIsChecked) {
  struct Row {
    std::string manifest;
    std::string_view code;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"{nope", plugin_codes::kInvalidManifest, "manifest.json is not JSON: "},
      {R"({"id":7})", plugin_codes::kInvalidManifest, "manifest.json has no string \"id\""},
      {R"([{"id":"ab"}])", plugin_codes::kInvalidManifest, "manifest.json has no string \"id\""},
      {R"({"id":"  "})", plugin_codes::kInvalidManifest, "manifest.json has no string \"id\""},
      {R"({"id":" ab"})", plugin_codes::kUnsafeId, "\" ab\" is not a usable plugin id"},
      {R"({"id":"ab "})", plugin_codes::kUnsafeId, "\"ab \" is not a usable plugin id"},
      {R"({"id":"../ab"})", plugin_codes::kUnsafeId, "\"../ab\" is not a usable plugin id"},
      {R"({"id":".staging-x"})", plugin_codes::kUnsafeId, "\".staging-x\" is not a usable plugin id"},
  };
  for (const auto& row : rows) {
    auto installed = install_plugin_files(root(), source(row.manifest));
    ASSERT_FALSE(installed) << row.manifest;
    EXPECT_EQ(installed.error().code, row.code) << row.manifest;
    EXPECT_TRUE(installed.error().message.starts_with(row.message)) << installed.error().message;
  }
  // Refused before anything was made.
  EXPECT_FALSE(fs::exists(root()));
}

// A symlink in the new source makes the copy fail with kUnsupportedArchive. The root must then
// still hold only "ab", with v1's main.js, so the staged partial copy was removed.
TEST_F(PluginInstallTest, AFailedCopyLeavesTheInstalledVersionAndNoStaging) {
  ASSERT_TRUE(install_plugin_files(root(), source(R"({"id":"ab","version":"1"})", "v1")));
  const fs::path v2 = source(R"({"id":"ab","version":"2"})", "v2");
  fs::create_directories(v2 / "lib");
  fs::create_symlink("/etc/passwd", v2 / "lib" / "passwd");
  auto installed = install_plugin_files(root(), v2);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().code, plugin_codes::kUnsupportedArchive);
  EXPECT_EQ(names_in(root()), std::vector<std::string>{"ab"});
  EXPECT_EQ(read_text_file(root() / "ab" / "main.js"), "main of v1");
}

TEST_F(PluginInstallTest, ASetAsideThatFailsLeavesTheInstalledVersionInPlace) {
  // The root user can rename entries regardless of folder permissions, so the failure this test
  // relies on would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  write_text_file(root() / "ab" / "main.js", "old");
  write_text_file(temp_ / "new" / "main.js", "new");
  // With write permission removed from the root, the installed folder cannot be renamed out of the
  // way. The flag true tells the call that an installed version exists.
  fs::permissions(root(), fs::perms::owner_write, fs::perm_options::remove);
  auto moved = move_plugin_into_place(root() / "ab", true, temp_ / "new");
  // Permission is restored before any assertion, so a failing ASSERT cannot leave a folder that
  // TempFolder is unable to clean up.
  fs::permissions(root(), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().code, plugin_codes::kIo);
  EXPECT_TRUE(moved.error().message.starts_with("could not move the installed version " + (root() / "ab").string() +
                                                " out of the way: "));
  EXPECT_EQ(read_text_file(root() / "ab" / "main.js"), "old");
  EXPECT_EQ(names_in(root()), std::vector<std::string>{"ab"});
}

// The flag claims an installed version that is not there. The set-aside step fails, and the new
// content must stay in temp_/new rather than be lost or half moved.
TEST_F(PluginInstallTest, AnInstalledVersionThatVanishedMeanwhileLeavesTheNewContentWhereItWas) {
  fs::create_directories(root());
  write_text_file(temp_ / "new" / "main.js", "new");
  auto moved = move_plugin_into_place(root() / "ab", true, temp_ / "new");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().code, plugin_codes::kIo);
  EXPECT_TRUE(moved.error().message.starts_with("could not move the installed version "));
  EXPECT_EQ(read_text_file(temp_ / "new" / "main.js"), "new");
  EXPECT_TRUE(names_in(root()).empty());
}

// The flag says nothing is installed, yet a folder exists at the target. The move must fail and
// leave that folder's content untouched rather than overwrite it.
TEST_F(PluginInstallTest, AMoveIntoAFolderThatAppearedMeanwhileFails) {
  write_text_file(root() / "ab" / "main.js", "theirs");
  write_text_file(temp_ / "new" / "main.js", "new");
  auto moved = move_plugin_into_place(root() / "ab", false, temp_ / "new");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().code, plugin_codes::kIo);
  EXPECT_EQ(read_text_file(root() / "ab" / "main.js"), "theirs");
}

// The refused ids cover a parent escape, upper case, a one-character id, "ab/..", which would name
// the root itself, and the empty id. The file under data/x shows that "../x" deleted nothing. "cd"
// passes the id check but is not installed, so it gets kNotInstalled with the full path, and only
// "ab" is removed.
TEST_F(PluginInstallTest, RemovalChecksTheIdAndThatThePluginIsThere) {
  ASSERT_TRUE(install_plugin_files(root(), source(R"({"id":"ab"})")));
  write_text_file(temp_ / "data" / "x" / "keep", "k");
  for (const char* id : {"../x", "A", "a", "ab/..", ""}) {
    auto removed = remove_installed_plugin(root(), id);
    ASSERT_FALSE(removed) << id;
    EXPECT_EQ(removed.error().code, plugin_codes::kUnsafeId) << id;
    EXPECT_EQ(removed.error().message, "\"" + std::string(id) + "\" is not a usable plugin id");
  }
  EXPECT_TRUE(fs::exists(temp_ / "data" / "x" / "keep"));

  auto removed = remove_installed_plugin(root(), "cd");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().code, plugin_codes::kNotInstalled);
  EXPECT_EQ(removed.error().message, "cd is not installed at " + (root() / "cd").string());

  ASSERT_TRUE(remove_installed_plugin(root(), "ab"));
  EXPECT_FALSE(fs::exists(root() / "ab"));
}

}  // namespace
}  // namespace brelto::plugins
