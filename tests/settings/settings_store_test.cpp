// load_settings and save_settings_file against a real configuration folder.

#include "settings/settings_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/config_sandbox.hpp"

namespace brelto::settings {
namespace {

namespace fs = std::filesystem;
using test_support::ConfigSandbox;

// With no settings.json in the sandboxed configuration folder, load_settings succeeds and yields a
// default-constructed Settings, so a first run needs no file at all.
TEST(SettingsStore, MissingFileLoadsAsTheEmptyRecord) {
  ConfigSandbox config;
  auto loaded = load_settings();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, Settings{});
}

// Each case writes exact bytes, expects the exact error text, then rereads the file: a failed load
// must neither rewrite nor remove a bad file.
TEST(SettingsStore, LoadFailures) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // Parse errors are prefixed "Failed to parse settings" and carry a line and column, while the
  // stray non-UTF-8 byte is reported as a read error instead. A repeated key is refused even when
  // its first value is null, and a second object after a newline counts as trailing characters.
  const Case cases[] = {
      {"", "Failed to parse settings: EOF while parsing a value at line 1 column 0"},
      {"5", "Failed to parse settings: invalid type: integer `5`, expected struct Settings at line 1 column 1"},
      {"{\"theme_mode\": null,\n \"theme_mode\": \"dark\"}",
       "Failed to parse settings: duplicate field `theme_mode` at line 2 column 13"},
      {"{}\n{}", "Failed to parse settings: trailing characters at line 2 column 1"},
      {"{\"theme_mode\": \"\xff\"}", "Failed to read settings: the file is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    // A fresh sandbox per case keeps one case's file from being seen by the next.
    ConfigSandbox config;
    config.write("settings.json", c.bytes);
    auto loaded = load_settings();
    ASSERT_FALSE(loaded) << c.bytes;
    EXPECT_EQ(loaded.error(), c.error);
    EXPECT_EQ(config.read("settings.json"), c.bytes) << "a failed load leaves the file alone";
  }
}

TEST(SettingsStore, UnreadableFileIsAReadError) {
  ConfigSandbox config;
  // A folder at the file's path exists but cannot be read as a file, so it fails as a read error
  // rather than loading as the missing-file default.
  fs::create_directories(config.file("settings.json"));
  auto loaded = load_settings();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Failed to read settings: Is a directory");
}

TEST(SettingsStore, LoadNormalisesAndSaveDropsUnknownKeys) {
  ConfigSandbox config;
  // The value " DARK " is trimmed and lowercased to "dark" and "EN_us" is reduced to "en"; the
  // unknown nested key is accepted on load but not kept in the record.
  config.write("settings.json",
               "{\"theme_mode\": \"  DARK \", \"from_a_newer_build\": {\"x\": [1]},\n"
               " \"ui_language\": \"EN_us\"}\n\n");
  auto loaded = load_settings();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->theme_mode, "dark");
  EXPECT_EQ(loaded->ui_language, "en");
  ASSERT_TRUE(save_settings_file(*loaded));
  const std::string saved = config.read("settings.json");
  EXPECT_EQ(saved.find("from_a_newer_build"), std::string::npos);
  // The saved file uses two-space indentation and one member per line, and theme_mode and
  // ui_language are written next to each other.
  EXPECT_NE(saved.find("\n  \"theme_mode\": \"dark\",\n  \"ui_language\": \"en\",\n"), std::string::npos) << saved;
}

TEST(SettingsStore, SaveWritesTheNormalisedRecordWholeAndAtomically) {
  ConfigSandbox config;
  Settings first;
  // The padded theme is normalised on save, so the file equals settings_file_text of the trimmed
  // record and reloads equal to it.
  first.theme_mode = "  light  ";
  first.close_to_tray = true;
  ASSERT_TRUE(save_settings_file(first));
  Settings expected;
  expected.theme_mode = "light";
  expected.close_to_tray = true;
  EXPECT_EQ(config.read("settings.json"), settings_file_text(expected));
  EXPECT_EQ(load_settings().value(), expected);

  // A save replaces the whole record: what the next record leaves out is gone.
  ASSERT_TRUE(save_settings_file(Settings{}));
  EXPECT_EQ(config.read("settings.json"), settings_file_text(Settings{}));
  // The file ends at the closing brace, with no trailing newline.
  EXPECT_EQ(config.read("settings.json").back(), '}');
  EXPECT_EQ(config.entries(), std::vector<std::string>{"settings.json"}) << "no temporary file is left";
}

TEST(SettingsStore, SaveFailures) {
  {
    // The configuration root lies below a regular file.
    test_support::TempFolder tmp{"brelto-app-config"};
    test_support::write_text_file(tmp.path() / "file", "x");
    // The config home variable and the home folder both point below a regular file, so creating
    // the config directory fails with the system's "Not a directory".
    app_config::ScopedEnvironment scope(test_support::FakeEnvironment{
        {{app_config::kConfigHomeVariable, (tmp.path() / "file" / "xdg").string()}}, tmp.path() / "file" / "home"}
                                            .make());
    auto saved = save_settings_file(Settings{});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Failed to create config directory: Not a directory");
  }
  {
    // A folder where the file belongs, in both configuration roots.
    ConfigSandbox config;
    fs::create_directories(config.file("settings.json"));
    // A folder is made at the file's path in both roots, so neither root can take the write and
    // the error comes from writing, not from creating directories.
    fs::create_directories(config.home() / ".config" / "com.brelto.app" / "settings.json");
    auto saved = save_settings_file(Settings{});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Failed to write settings: Is a directory");
  }
}

TEST(SettingsStore, NoConfigurationRootIsThePolicysError) {
  app_config::ScopedEnvironment scope(test_support::FakeEnvironment{{}, std::nullopt}.make());
  // Registration of a root is process-wide and outlives the scoped environment, so if one exists
  // the empty environment cannot produce the error and the test is skipped instead of failing.
  if (app_config::registered_app_config_root()) GTEST_SKIP() << "a root was registered in this process";
  // With no variable and no home folder, load and save both fail with the same message.
  EXPECT_EQ(load_settings().error(), "Could not determine config directory");
  EXPECT_EQ(save_settings_file(Settings{}).error(), "Could not determine config directory");
}

}  // namespace
}  // namespace brelto::settings
