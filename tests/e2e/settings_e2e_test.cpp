// settings.json and vaults.json through the page's commands, across
// restarts, from two processes at once, and from a window for one vault.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "json/record.hpp"
#include "settings/settings.hpp"
#include "support/host_session.hpp"
#include "vault_lifecycle/vault_list_record.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;

// These are the 33 keys get_settings returns, in the order the settings reply and file use.
const char* const kSettingsKeys[] = {"auto_pull_interval_minutes",
                                     "git_enabled",
                                     "git_path",
                                     "git_provider",
                                     "git_shallow_clone",
                                     "autogit_enabled",
                                     "autogit_use_ai_commit_messages",
                                     "autogit_idle_threshold_seconds",
                                     "autogit_inactive_threshold_seconds",
                                     "auto_advance_inbox_after_organize",
                                     "release_channel",
                                     "automatic_update_checks_enabled",
                                     "plugin_update_checks_enabled",
                                     "theme_mode",
                                     "ui_language",
                                     "date_display_format",
                                     "note_width_mode",
                                     "image_align_mode",
                                     "initial_h1_auto_rename_enabled",
                                     "ai_features_enabled",
                                     "default_ai_agent",
                                     "default_ai_target",
                                     "ai_model_providers",
                                     "ai_workspace_conversations",
                                     "hide_gitignored_files",
                                     "all_notes_show_pdfs",
                                     "all_notes_show_images",
                                     "all_notes_show_unsupported",
                                     "logging_enabled",
                                     "logging_level",
                                     "typography",
                                     "mobile_vault_storage",
                                     "close_to_tray"};

// Builds an object holding every key with a null value. That is what a fresh sandbox's
// get_settings must return.
Json all_null_settings() {
  Json settings = Json::object();
  for (const char* key : kSettingsKeys) settings[key] = nullptr;
  return settings;
}

TEST(SettingsE2E, SavedSettingsAndVaultListSurviveARestart) {
  Sandbox sandbox;
  const std::string home = sandbox.home().string();
  Json settings_reply;
  Json vaults_reply;
  {
    HostSession host(sandbox);
    Json first = host.call("get_settings");
    ASSERT_TRUE(first.contains("ok")) << first.dump();
    // The dumped text is compared, so key order must match as well as content.
    EXPECT_EQ(first["ok"].dump(), all_null_settings().dump()) << "33 keys in order, all null";

    // The input checks normalisation: " DARK " becomes "dark", "zh_Hant" becomes "zh-TW", the
    // unknown key is dropped and typography is filled out.
    Json saved = host.call("save_settings", Json{{"settings",
                                                  {{"theme_mode", " DARK "},
                                                   {"ui_language", "zh_Hant"},
                                                   {"close_to_tray", true},
                                                   {"from_a_newer_build", {{"x", 1}}},
                                                   {"typography", {{"latin", {{"size", 16}, {"weight", 450}}}}}}}});
    // A successful save replies with a null ok; the id is copied from the reply.
    EXPECT_EQ(saved, (Json{{"id", saved["id"]}, {"ok", nullptr}}));
    settings_reply = host.call("get_settings")["ok"];
    Json expected = all_null_settings();
    expected["theme_mode"] = "dark";
    expected["ui_language"] = "zh-TW";
    expected["close_to_tray"] = true;
    // Typography comes back with every field present. Size 16 comes back as 16.0, and the given
    // weight 450 comes back null.
    expected["typography"] = {{"latin", {{"family", nullptr}, {"size", 16.0}, {"weight", nullptr}}},
                              {"cjk", nullptr},
                              {"mono", nullptr},
                              {"paragraph_spacing", nullptr}};
    EXPECT_EQ(settings_reply.dump(), expected.dump());

    // "~/Notes" is expanded to the home folder in replies, and " Blue " becomes "blue". "teal"
    // comes back as null, unknown keys ("extra", "ignored") are dropped, and every missing
    // optional field is filled.
    Json list = {{"vaults",
                  {{{"label", "Notes"}, {"path", "~/Notes"}, {"color", " Blue "}, {"shortLabel", "N"}},
                   {{"label", "Work"}, {"path", "/srv/work"}, {"color", "teal"}, {"extra", 1}}}},
                 {"active_vault", "~/Notes"},
                 {"ignored", true}};
    EXPECT_EQ(host.call("save_vault_list", Json{{"list", list}})["ok"], nullptr);
    vaults_reply = host.call("load_vault_list")["ok"];
    Json expected_list = {{"vaults",
                           {{{"label", "Notes"},
                             {"path", home + "/Notes"},
                             {"alias", nullptr},
                             {"shortLabel", "N"},
                             {"color", "blue"},
                             {"icon", nullptr}},
                            {{"label", "Work"},
                             {"path", "/srv/work"},
                             {"alias", nullptr},
                             {"shortLabel", nullptr},
                             {"color", nullptr},
                             {"icon", nullptr}}}},
                          {"active_vault", home + "/Notes"},
                          {"default_workspace_path", nullptr},
                          {"hidden_defaults", Json::array()}};
    EXPECT_EQ(vaults_reply.dump(), expected_list.dump());
    // The first process exits, so the second session can only learn these values from the files.
    host.send(Json{{"quit", true}});
    EXPECT_EQ(host.wait_exit(), 0);
  }

  // The files hold the normalised records in their own layout; "~" stays
  // unexpanded on disk.
  const std::string settings_file = read_text_file(sandbox.config_dir() / "settings.json");
  // The file uses two-space indentation, starts with the first key and ends with the last. The
  // unknown key was never stored.
  EXPECT_TRUE(settings_file.starts_with("{\n  \"auto_pull_interval_minutes\": null,\n")) << settings_file;
  EXPECT_TRUE(settings_file.ends_with("\n  \"close_to_tray\": true\n}")) << settings_file;
  EXPECT_EQ(settings_file.find("from_a_newer_build"), std::string::npos);
  const std::string vaults_file = read_text_file(sandbox.config_dir() / "vaults.json");
  // Only replies expand "~"; the stored path and active vault keep it as written.
  EXPECT_NE(vaults_file.find("\n      \"path\": \"~/Notes\",\n"), std::string::npos) << vaults_file;
  EXPECT_NE(vaults_file.find("\n  \"active_vault\": \"~/Notes\",\n"), std::string::npos) << vaults_file;

  // A new process must return exactly what the first one replied.
  HostSession again(sandbox);
  EXPECT_EQ(again.call("get_settings")["ok"], settings_reply);
  EXPECT_EQ(again.call("load_vault_list")["ok"], vaults_reply);
  again.send(Json{{"quit", true}});
  EXPECT_EQ(again.wait_exit(), 0);
}

TEST(SettingsE2E, FaultyArgumentsAreRefusedAndNothingIsWritten) {
  Sandbox sandbox;
  HostSession host(sandbox);
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // These cases cover a missing argument, wrong value types and missing required fields. An
  // explicit null for hidden_defaults is refused, although leaving it out is allowed.
  const Case cases[] = {
      {"save_settings", Json::object(),
       "invalid args `settings` for command `save_settings`: command save_settings missing required key settings"},
      {"save_settings", Json{{"settings", {{"git_enabled", "true"}}}},
       "invalid args `settings` for command `save_settings`: invalid type: string \"true\", expected a boolean"},
      {"save_settings", Json{{"settings", 5}},
       "invalid args `settings` for command `save_settings`: invalid type: integer `5`, expected struct Settings"},
      {"save_vault_list", Json::object(),
       "invalid args `list` for command `save_vault_list`: command save_vault_list missing required key list"},
      {"save_vault_list", Json{{"list", Json::object()}},
       "invalid args `list` for command `save_vault_list`: missing field `vaults`"},
      {"save_vault_list", Json{{"list", {{"vaults", Json::array()}, {"hidden_defaults", nullptr}}}},
       "invalid args `list` for command `save_vault_list`: invalid type: unit value, expected a sequence"},
      {"save_vault_list", Json{{"list", {{"vaults", {"x"}}}}},
       "invalid args `list` for command `save_vault_list`: invalid type: string \"x\", expected struct VaultEntry"},
      {"save_vault_list", Json{{"list", {{"vaults", {{{"label", "a"}}}}}}},
       "invalid args `list` for command `save_vault_list`: missing field `path`"},
  };
  for (const auto& c : cases) {
    Json reply = host.call(c.command, c.args);
    EXPECT_EQ(reply["error"], c.error) << c.args.dump();
  }
  // hidden_defaults may be left out.
  EXPECT_EQ(host.call("save_vault_list", Json{{"list", {{"vaults", Json::array()}}}})["ok"], nullptr);
  // None of the refused saves created settings.json.
  EXPECT_FALSE(fs::exists(sandbox.config_dir() / "settings.json"));

  // A stored list that does not parse is reported by both commands and kept.
  const std::string broken = "{\"vaults\": [";
  {
    // This truncated list cannot parse.
    std::ofstream out(sandbox.config_dir() / "vaults.json", std::ios::binary | std::ios::trunc);
    out << broken;
  }
  const std::string parse_error = "Failed to parse vault list: EOF while parsing a list at line 1 column 12";
  EXPECT_EQ(host.call("load_vault_list")["error"], parse_error);
  // Saving is refused too while the stored list is broken, and the broken file is left byte for
  // byte.
  EXPECT_EQ(host.call("save_vault_list", Json{{"list", {{"vaults", Json::array()}}}})["error"], parse_error);
  EXPECT_EQ(read_text_file(sandbox.config_dir() / "vaults.json"), broken);

  // A settings file that does not parse is the load error of get_settings;
  // a save replaces it whole.
  {
    std::ofstream out(sandbox.config_dir() / "settings.json", std::ios::binary | std::ios::trunc);
    // A valid object followed by stray text makes get_settings fail, but save_settings still
    // writes.
    out << "{\"theme_mode\": \"dark\"} x";
  }
  EXPECT_EQ(host.call("get_settings")["error"], "Failed to parse settings: trailing characters at line 1 column 24");
  EXPECT_EQ(host.call("save_settings", Json{{"settings", {{"theme_mode", "light"}}}})["ok"], nullptr);
  // The save replaced the broken settings file with one that reads back.
  EXPECT_EQ(host.call("get_settings")["ok"]["theme_mode"], "light");
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

// Both hosts share the sandbox's config folder. The second is started for a vault, which the shell
// test shows runs beside the first instead of handing off to it.
TEST(SettingsE2E, ConcurrentSavesFromTwoProcessesNeverLeaveAPartialFile) {
  Sandbox sandbox;
  HostSession first(sandbox);
  HostSession second(sandbox, {}, {"--brelto-vault-instance", (sandbox.root() / "vault-b").string()});
  constexpr int kSaves = 25;
  // Both processes fire their saves without waiting for replies.
  for (int i = 0; i < kSaves; ++i) {
    for (HostSession* host : {&first, &second}) {
      // In each round the two processes save opposite themes: in round 0 the first saves light and
      // the second dark.
      const std::string theme = (i + (host == &first ? 0 : 1)) % 2 == 0 ? "light" : "dark";
      Json providers = Json::array();
      // Between 1 and 5 providers with 200-character names are sent, so the settings file changes
      // size from save to save.
      for (int p = 0; p <= i % 5; ++p) {
        providers.push_back({{"id", "p" + std::to_string(p)},
                             {"name", "Provider " + std::string(200, 'x')},
                             {"kind", "ollama"},
                             {"models", {{{"id", "m"}, {"capabilities", {true, true, true, true, true}}}}}});
      }
      host->send(Json{{"id", 1000 + i},
                      {"cmd", "save_settings"},
                      {"args", {{"settings", {{"theme_mode", theme}, {"ai_model_providers", providers}}}}}});
      // The label grows by 40 characters each round (0, 40, 80, ...), so consecutive vault lists
      // differ in length.
      host->send(Json{{"id", 2000 + i},
                      {"cmd", "save_vault_list"},
                      {"args", {{"list", {{"vaults", {{{"label", std::string(i * 40, 'v')}, {"path", "/v"}}}}}}}}});
      // Readers in between never meet a half-written file.
      host->send(Json{{"id", 3000 + i}, {"cmd", "get_settings"}});
      host->send(Json{{"id", 4000 + i}, {"cmd", "load_vault_list"}});
    }
  }
  for (HostSession* host : {&first, &second}) {
    int replies = 0;
    // Each process owes four replies per round. Lines without an id are skipped, and a null line
    // stops early, which the count check then reports.
    while (replies < 4 * kSaves) {
      Json line = host->next();
      if (line.is_null()) break;
      if (!line.contains("id")) continue;
      EXPECT_TRUE(line.contains("ok")) << line.dump();
      // Ids below 3000 belong to the saves, whose ok must be null. The reads only need an ok,
      // which means what they read parsed.
      if (line["id"].get<int>() < 3000) {
        EXPECT_EQ(line["ok"], nullptr) << line.dump();
      }
      ++replies;
    }
    EXPECT_EQ(replies, 4 * kSaves);
  }
  // The final files must parse as whole records holding one of the two written values.
  auto settings = json::read<settings::Settings>(read_text_file(sandbox.config_dir() / "settings.json"));
  ASSERT_TRUE(settings) << settings.error();
  ASSERT_TRUE(settings->theme_mode);
  EXPECT_TRUE(*settings->theme_mode == "light" || *settings->theme_mode == "dark");
  auto vaults = json::read<vault_lifecycle::VaultList>(read_text_file(sandbox.config_dir() / "vaults.json"));
  ASSERT_TRUE(vaults) << vaults.error();
  ASSERT_EQ(vaults->vaults.size(), 1u);
  // No temporary file may be left in the config folder.
  for (const auto& entry : fs::directory_iterator(sandbox.config_dir())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
  for (HostSession* host : {&first, &second}) {
    host->send(Json{{"quit", true}});
    EXPECT_EQ(host->wait_exit(), 0);
  }
}

TEST(SettingsE2E, AWindowForOneVaultSeesItActiveAndNeverStoresItsOwn) {
  Sandbox sandbox;
  {
    HostSession ordinary(sandbox);
    Json list = {{"vaults", {{{"label", "A"}, {"path", "/a"}}, {{"label", "B"}, {"path", "/b"}}}},
                 {"active_vault", "/a"}};
    EXPECT_EQ(ordinary.call("save_vault_list", Json{{"list", list}})["ok"], nullptr);
    ordinary.send(Json{{"quit", true}});
    EXPECT_EQ(ordinary.wait_exit(), 0);
  }
  {
    // This process is opened for vault /b and given a colour.
    HostSession window(sandbox, {}, {"--brelto-vault-instance", "/b", "--brelto-vault-color", " Purple "});
    Json read = window.call("load_vault_list")["ok"];
    // The window reports its own vault as active, even though the stored list names /a.
    EXPECT_EQ(read["active_vault"], "/b");
    Json list = read;
    // The window saves a different active vault along with a renamed label.
    list["active_vault"] = "/somewhere/else";
    list["vaults"][1]["label"] = "B renamed";
    EXPECT_EQ(window.call("save_vault_list", Json{{"list", list}})["ok"], nullptr);
    // The window still reports /b as active after its own save.
    EXPECT_EQ(window.call("load_vault_list")["ok"]["active_vault"], "/b");
    window.send(Json{{"quit", true}});
    EXPECT_EQ(window.wait_exit(), 0);
  }
  HostSession ordinary(sandbox);
  Json read = ordinary.call("load_vault_list")["ok"];
  // The stored active vault is still /a, but the label change from the window was kept.
  EXPECT_EQ(read["active_vault"], "/a");
  EXPECT_EQ(read["vaults"][1]["label"], "B renamed");
  ordinary.send(Json{{"quit", true}});
  EXPECT_EQ(ordinary.wait_exit(), 0);
}

}  // namespace
}  // namespace brelto::e2e
