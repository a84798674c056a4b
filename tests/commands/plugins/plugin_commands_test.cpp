// The plugin management commands through the registry: replies in the
// page's shape, PluginErrors as their text form, the data-folder error,
// and install taking only sources the user picked or the registry staged.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/page_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "plugins/plugin_source_approvals.hpp"
#include "support/bare_app.hpp"
#include "support/run_command.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_builder.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_text_file;

// Each test gets a fresh command registry with the page commands registered. Plugin source
// approvals are reached through free functions, not through the app, so they outlive a single
// fixture. Clearing them in both the constructor and the destructor keeps one test's approvals out
// of the next.
class PluginCommandsTest : public ::testing::Test {
 protected:
  PluginCommandsTest() {
    register_page_commands(registry_);
    plugins::clear_plugin_source_approvals();
  }
  ~PluginCommandsTest() override { plugins::clear_plugin_source_approvals(); }

  // Runs against app_, which knows a data folder, unless a test passes another app such as
  // no_data_, which knows no folders at all.
  Result<std::string> run(std::string_view name, json::Value args, test_support::BareApp* app = nullptr) {
    return test_support::run_command(app ? *app : app_, registry_, name, std::move(args));
  }
  // Installed plugins are expected under data/plugins inside the app data folder given to app_.
  fs::path root() const { return temp_ / "data" / "plugins"; }
  // Writes a plugin folder holding the given manifest and an empty styles.css; that file is what
  // later shows up as hasStyles true in the install reply.
  fs::path source(const std::string& manifest) {
    write_text_file(temp_ / "src" / "manifest.json", manifest);
    write_text_file(temp_ / "src" / "styles.css", "");
    return temp_ / "src";
  }

  TempFolder temp_;
  dispatch::CommandRegistry registry_;
  // Only the app data folder is known, and nothing creates it in advance, so tests can check
  // whether a command made it.
  test_support::BareApp app_{platform::KnownFolders{.app_data = temp_ / "data"}};
  // Built with no known folders, for the commands that must report the data directory as
  // unavailable.
  test_support::BareApp no_data_;
};

TEST_F(PluginCommandsTest, InspectGivesTheKindAndManifestWithoutTheDataFolder) {
  const fs::path src = source(R"({"id":"ab"})");
  // Inspecting succeeds on no_data_, so reading a source does not need the data folder.
  EXPECT_EQ(run("inspect_plugin_source", json::Value{{"source", src.string()}}, &no_data_),
            Result<std::string>(R"({"kind":"folder","manifestText":"{\"id\":\"ab\"}"})"));
  // A missing source fails with an invalid-source error followed by the system's own text, so only
  // the prefix is compared.
  EXPECT_EQ(run("inspect_plugin_source", json::Value{{"source", (temp_ / "none").string()}}).error().rfind(
                "brelto:plugin:invalid-source: could not read ", 0),
            0u);
  // Neither inspection created the data folder, not even the one run against app_.
  EXPECT_FALSE(fs::exists(temp_ / "data"));
}

TEST_F(PluginCommandsTest, InstallTakesOnlyAPickedOrStagedSource) {
  const fs::path src = source(R"({"id":"ab","name":"Ab"})");
  // With no approval the source is refused before anything is written, so the plugins root is
  // never made.
  auto refused = run("install_plugin", json::Value{{"source", src.string()}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "brelto:plugin:invalid-source: " + src.string() +
                                 " was neither chosen as a plugin source nor staged from the registry");
  EXPECT_FALSE(fs::exists(root()));

  // The approval is given with a trailing separator, yet it covers the bare path that install
  // receives next.
  plugins::approve_plugin_source(src.string() + "/");
  auto installed = run("install_plugin", json::Value{{"source", src.string()}});
  ASSERT_TRUE(installed) << installed.error();
  // The reply carries every manifest key, with null for those the manifest lacks, and problem is
  // null.
  EXPECT_EQ(*installed, R"({"id":"ab","path":")" + (root() / "ab").string() +
                            R"(","name":"Ab","version":null,"description":null,"author":null,"apiVersion":null,)"
                            R"("minAppVersion":null,"manifestText":"{\"id\":\"ab\",\"name\":\"Ab\"}","hasStyles":true,)"
                            R"("problem":null})");

  // After the approval is withdrawn, the same source is refused again.
  plugins::withdraw_plugin_source(src);
  EXPECT_FALSE(run("install_plugin", json::Value{{"source", src.string()}}));
}

TEST_F(PluginCommandsTest, InstallExpandsTheHomeFolderAndReportsPluginErrors) {
  write_text_file(temp_ / "home" / "p" / "manifest.json", R"({"id":"Bad"})");
  // HOME points inside the temporary folder, so ~/p expands to the folder approved just below.
  test_support::ScopedEnvVar home("HOME", (temp_ / "home").string());
  plugins::approve_plugin_source(temp_ / "home" / "p");
  // The ~ form matches the approval of the expanded path, so the source check passes and the
  // upper-case id is what fails.
  EXPECT_EQ(run("install_plugin", json::Value{{"source", "~/p"}}),
            Result<std::string>(fail("brelto:plugin:unsafe-id: \"Bad\" is not a usable plugin id")));

  // Rewriting the manifest in the same approved folder lets the second install go through.
  write_text_file(temp_ / "home" / "p" / "manifest.json", R"({"id":"good"})");
  auto installed = run("install_plugin", json::Value{{"source", "~/p"}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(fs::exists(root() / "good" / "manifest.json"));
}

TEST_F(PluginCommandsTest, WithoutADataFolderTheManagingCommandsFailAlike) {
  const std::string unavailable = "brelto:plugin:io: the app data directory is unavailable: ";
  // All three managing commands run on no_data_ and fail with the same io prefix; the text after
  // it is not checked.
  for (auto [name, args] : {std::pair{"install_plugin", json::Value{{"source", "/x"}}},
                            std::pair{"list_installed_plugins", json::Value::object()},
                            std::pair{"uninstall_plugin", json::Value{{"id", "ab"}}}}) {
    auto reply = run(name, args, &no_data_);
    ASSERT_FALSE(reply) << name;
    EXPECT_EQ(reply.error().rfind(unavailable, 0), 0u) << reply.error();
  }
}

TEST_F(PluginCommandsTest, ListAndUninstall) {
  // With no plugins folder yet, the list is empty but still names the root.
  EXPECT_EQ(run("list_installed_plugins", json::Value::object()),
            Result<std::string>(R"({"root":")" + root().string() + R"(","plugins":[]})"));
  write_text_file(root() / "ab" / "manifest.json", "{}");
  write_text_file(root() / "Zeta" / "manifest.json", "{}");
  // A dot-named staging folder is left out of the listing.
  fs::create_directories(root() / ".staging-0000");
  auto listed = json::parse(*run("list_installed_plugins", json::Value::object()));
  ASSERT_TRUE(listed);
  ASSERT_EQ((*listed)["plugins"].size(), 2u);
  // Zeta comes before ab, which fits a byte-wise order where upper case sorts first.
  EXPECT_EQ((*listed)["plugins"][0]["id"], "Zeta");
  EXPECT_EQ((*listed)["plugins"][1]["id"], "ab");

  // A one-letter id is refused as unsafe, while a well-formed id with no folder is reported as not
  // installed at its expected path.
  EXPECT_EQ(run("uninstall_plugin", json::Value{{"id", "a"}}),
            Result<std::string>(fail("brelto:plugin:unsafe-id: \"a\" is not a usable plugin id")));
  EXPECT_EQ(run("uninstall_plugin", json::Value{{"id", "cd"}}),
            Result<std::string>(fail("brelto:plugin:not-installed: cd is not installed at " + (root() / "cd").string())));
  // A successful uninstall replies with JSON null and removes the plugin's folder.
  EXPECT_EQ(run("uninstall_plugin", json::Value{{"id", "ab"}}), Result<std::string>("null"));
  EXPECT_FALSE(fs::exists(root() / "ab"));
}

TEST_F(PluginCommandsTest, PickRefusesUnknownKindsAndSaysWhenNoDialogAnswered) {
  // Only the exact lowercase kind is accepted; case variants and the empty string are unknown
  // kinds.
  for (const char* kind : {"Zip", "ZIP", "archive", ""}) {
    EXPECT_EQ(run("pick_plugin_source", json::Value{{"kind", kind}}),
              Result<std::string>(fail("brelto:plugin:invalid-source: unknown source kind \"" + std::string(kind) + "\"")));
  }
  // This application shows no dialogs: no answer ever comes.
  EXPECT_EQ(run("pick_plugin_source", json::Value{{"kind", "zip"}}),
            Result<std::string>(fail("File dialog was cancelled")));
  // A request with no kind at all fails too.
  EXPECT_FALSE(run("pick_plugin_source", json::Value::object()));
}

}  // namespace
}  // namespace brelto::commands
