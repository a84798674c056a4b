// The bytes of settings.json and of the get_settings reply.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "json/record.hpp"
#include "settings/settings_store.hpp"

namespace brelto::settings {
namespace {

// The file form of a default record: each of the 33 members is written as null on its own line, in
// a fixed order with two-space indentation; the 33 member lines plus the two brace lines are the
// 35 lines the test name counts.
constexpr const char* kEmptyFile = R"({
  "auto_pull_interval_minutes": null,
  "git_enabled": null,
  "git_path": null,
  "git_provider": null,
  "git_shallow_clone": null,
  "autogit_enabled": null,
  "autogit_use_ai_commit_messages": null,
  "autogit_idle_threshold_seconds": null,
  "autogit_inactive_threshold_seconds": null,
  "auto_advance_inbox_after_organize": null,
  "release_channel": null,
  "automatic_update_checks_enabled": null,
  "plugin_update_checks_enabled": null,
  "theme_mode": null,
  "ui_language": null,
  "date_display_format": null,
  "note_width_mode": null,
  "image_align_mode": null,
  "initial_h1_auto_rename_enabled": null,
  "ai_features_enabled": null,
  "default_ai_agent": null,
  "default_ai_target": null,
  "ai_model_providers": null,
  "ai_workspace_conversations": null,
  "hide_gitignored_files": null,
  "all_notes_show_pdfs": null,
  "all_notes_show_images": null,
  "all_notes_show_unsupported": null,
  "logging_enabled": null,
  "logging_level": null,
  "typography": null,
  "mobile_vault_storage": null,
  "close_to_tray": null
})";

constexpr const char* kFullFile = R"({
  "auto_pull_interval_minutes": 0,
  "git_enabled": true,
  "git_path": "C:\\Program Files\\Git\\bin\\git.exe",
  "git_provider": "custom",
  "git_shallow_clone": false,
  "autogit_enabled": true,
  "autogit_use_ai_commit_messages": false,
  "autogit_idle_threshold_seconds": 90,
  "autogit_inactive_threshold_seconds": 4294967295,
  "auto_advance_inbox_after_organize": true,
  "release_channel": "alpha",
  "automatic_update_checks_enabled": false,
  "plugin_update_checks_enabled": true,
  "theme_mode": "dark",
  "ui_language": "zh-TW",
  "date_display_format": "iso",
  "note_width_mode": "wide",
  "image_align_mode": "center",
  "initial_h1_auto_rename_enabled": true,
  "ai_features_enabled": true,
  "default_ai_agent": "claude_code",
  "default_ai_target": "agent:codex",
  "ai_model_providers": [
    {
      "id": "local",
      "name": "Local \"LLM\"",
      "kind": "open_ai_compatible",
      "base_url": "http://127.0.0.1:1234/v1",
      "api_key_storage": "none",
      "api_key_env_var": null,
      "headers": {
        "X-A": "1",
        "X-b": "tab\there"
      },
      "models": [
        {
          "id": "qwen",
          "display_name": "Qwen 日本",
          "context_window": 32768,
          "max_output_tokens": null,
          "capabilities": {
            "streaming": true,
            "tools": true,
            "vision": false,
            "json_mode": false,
            "reasoning": true
          }
        }
      ]
    },
    {
      "id": "empty",
      "name": "Empty",
      "kind": "glm",
      "base_url": null,
      "api_key_storage": null,
      "api_key_env_var": "GLM_KEY",
      "headers": {},
      "models": []
    }
  ],
  "ai_workspace_conversations": [
    {
      "archived": false,
      "id": "c1",
      "model_id": null,
      "target_id": "t\u0001",
      "title": "First"
    }
  ],
  "hide_gitignored_files": false,
  "all_notes_show_pdfs": true,
  "all_notes_show_images": false,
  "all_notes_show_unsupported": true,
  "logging_enabled": false,
  "logging_level": "warn",
  "typography": {
    "latin": {
      "family": "Inter",
      "size": 16.0,
      "weight": 400
    },
    "cjk": null,
    "mono": {
      "family": null,
      "size": 13.5,
      "weight": null
    },
    "paragraph_spacing": 1.2
  },
  "mobile_vault_storage": "app",
  "close_to_tray": false
})";

// Builds in code the same record kFullFile spells out, so writer and reader can both be checked
// against one value.
Settings full_record() {
  Settings s;
  s.auto_pull_interval_minutes = 0;
  s.git_enabled = true;
  s.git_path = "C:\\Program Files\\Git\\bin\\git.exe";
  s.git_provider = "custom";
  s.git_shallow_clone = false;
  s.autogit_enabled = true;
  s.autogit_use_ai_commit_messages = false;
  s.autogit_idle_threshold_seconds = 90;
  s.autogit_inactive_threshold_seconds = 4294967295u;
  s.auto_advance_inbox_after_organize = true;
  s.release_channel = "alpha";
  s.automatic_update_checks_enabled = false;
  s.plugin_update_checks_enabled = true;
  s.theme_mode = "dark";
  s.ui_language = "zh-TW";
  s.date_display_format = "iso";
  s.note_width_mode = "wide";
  s.image_align_mode = "center";
  s.initial_h1_auto_rename_enabled = true;
  s.ai_features_enabled = true;
  s.default_ai_agent = "claude_code";
  s.default_ai_target = "agent:codex";
  // Positional order: id, name, kind, base URL, key storage, key variable, headers, models; each
  // model is id, display name, context window, max output tokens, then the five capability flags
  // in the file's order: streaming, tools, vision, json_mode, reasoning.
  AiModelProvider local{"local",
                        "Local \"LLM\"",
                        AiProviderKind::OpenAiCompatible,
                        "http://127.0.0.1:1234/v1",
                        ApiKeyStorage::None,
                        std::nullopt,
                        ProviderHeaders{{"X-b", "tab\there"}, {"X-A", "1"}},
                        {{"qwen", "Qwen 日本", 32768u, std::nullopt, {true, true, false, false, true}}}};
  // The second provider sets only a key variable; its empty headers and models are written as {}
  // and [] rather than null.
  AiModelProvider empty{"empty",      "Empty",   AiProviderKind::Glm, std::nullopt,
                        std::nullopt, "GLM_KEY", ProviderHeaders{},   {}};
  s.ai_model_providers = std::vector{local, empty};
  s.ai_workspace_conversations =
      std::vector<AiWorkspaceConversationSetting>{{false, "c1", std::nullopt, "t\x01", "First"}};
  s.hide_gitignored_files = false;
  s.all_notes_show_pdfs = true;
  s.all_notes_show_images = false;
  s.all_notes_show_unsupported = true;
  s.logging_enabled = false;
  s.logging_level = "warn";
  // cjk stays unset and mono sets only a size; 13.5 is exact in a float, so it prints unchanged.
  s.typography = TypographySetting{FontRoleSetting{"Inter", 16.0f, 400u}, std::nullopt,
                                   FontRoleSetting{std::nullopt, 13.5f, std::nullopt}, 1.2f};
  s.mobile_vault_storage = "app";
  s.close_to_tray = false;
  return s;
}

TEST(SettingsWrite, EmptyRecordIsThirtyFiveLinesOfNull) {
  EXPECT_EQ(settings_file_text(Settings{}), kEmptyFile);
  // The compact writer must equal the pretty file reparsed and dumped, so the two forms differ
  // only in white space.
  EXPECT_EQ(json::write_compact(Settings{}), json::Value::parse(kEmptyFile).dump());
}

TEST(SettingsWrite, FullRecordFileBytesAndRoundTrip) {
  EXPECT_EQ(settings_file_text(full_record()), kFullFile);
  // Reading the file form back must give full_record exactly, so every member survives the round
  // trip, including escaped and non-ASCII strings.
  auto read = read_settings_text(kFullFile);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, full_record());
  // The compact reply carries the same members without any white space.
  auto compact = json::write_compact(full_record());
  EXPECT_EQ(compact, json::Value::parse(kFullFile).dump());
  // Reading from an already parsed value rather than from text must give the same record.
  auto from_value = read_settings_value(json::Value::parse(compact));
  ASSERT_TRUE(from_value) << from_value.error();
  EXPECT_EQ(*from_value, full_record());
}

TEST(SettingsWrite, FloatsInShortestFormAndNonFiniteAsNull) {
  struct Case {
    float value;
    const char* text;
  };
  // Floats print in the shortest text that reads back to the same float, so 0.8f gives "0.8"
  // rather than its long exact decimal; whole values keep ".0", and infinity and NaN, which JSON
  // cannot hold, become null.
  const Case cases[] = {
      {16.0f, "16.0"},
      {1.5f, "1.5"},
      {0.8f, "0.8"},
      {1.2f, "1.2"},
      {0.13f, "0.13"},
      {0.0f, "0.0"},
      {std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) {
    Settings s;
    s.typography = TypographySetting{std::nullopt, std::nullopt, std::nullopt, c.value};
    // Only the typography object is matched, as a substring of the compact text, since every other
    // member is null.
    const std::string expected =
        std::string(R"("typography":{"latin":null,"cjk":null,"mono":null,"paragraph_spacing":)") + c.text + "}";
    EXPECT_NE(json::write_compact(s).find(expected), std::string::npos) << c.text << ": " << json::write_compact(s);
  }
}

TEST(SettingsWrite, UnsetAndEmptyListsStayDistinct) {
  Settings s;
  // Empty lists are written as [] while unset ones are null, and reading [] gives an empty vector
  // back, so the two states survive a round trip in both forms.
  s.ai_model_providers = std::vector<AiModelProvider>{};
  s.ai_workspace_conversations = std::vector<AiWorkspaceConversationSetting>{};
  const std::string compact = json::write_compact(s);
  EXPECT_NE(compact.find(R"("ai_model_providers":[],"ai_workspace_conversations":[],)"), std::string::npos);
  auto read = read_settings_text(compact);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, s);
  EXPECT_NE(settings_file_text(s).find("\n  \"ai_model_providers\": [],\n  \"ai_workspace_conversations\": [],\n"),
            std::string::npos);
}

}  // namespace
}  // namespace brelto::settings
