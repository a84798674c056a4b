// Reading Settings from settings.json text and from the page's parsed
// `settings` argument: accepted shapes, and every refusal with its message.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "settings/settings_store.hpp"

namespace brelto::settings {
namespace {

// Builds a JSON array of `count` nulls. For example, 3 gives "[null,null,null]" and 0 gives "[]".
// This exercises the positional form of `Settings`.
std::string nulls(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += i == 0 ? "null" : ",null";
  return text + "]";
}

// Reading only checks shape. A null field counts as unset, keys must match exactly and may appear
// in any order, and escape sequences in keys are decoded before matching. Unknown keys are skipped
// with any nested value, and texts are kept untrimmed. The array form needs exactly 33 positions.
TEST(SettingsRead, AcceptedShapes) {
  struct Case {
    const char* name;
    std::string text;
    Settings expected;
  };
  Settings max_interval;
  max_interval.auto_pull_interval_minutes = 4294967295u;
  Settings dark;
  dark.theme_mode = "dark";
  Settings raw_text;
  raw_text.theme_mode = "  Dark ";  // texts are taken unchanged; normalising comes later
  Settings flags;
  flags.git_enabled = false;
  flags.close_to_tray = true;
  const Case cases[] = {
      {"empty object", "{}", Settings{}},
      {"null is unset", R"({"git_enabled": null, "theme_mode": null})", Settings{}},
      {"largest u32", R"({"auto_pull_interval_minutes": 4294967295})", max_interval},
      {"key in another letter case is ignored", R"({"Theme_Mode": "dark"})", Settings{}},
      {"unknown key with a nested value is skipped",
       R"({"later": {"a": [1, {"b": null}], "c": "d"}, "theme_mode": "dark"})", dark},
      {"escapes in keys are resolved", R"({"theme\u005fmode": "dark"})", dark},
      {"texts unchanged", R"({"theme_mode": "  Dark "})", raw_text},
      {"keys in any order", R"({"close_to_tray": true, "git_enabled": false})", flags},
      {"array form of 33 values", nulls(33), Settings{}},
      {"white space after the object", "{}\n\n \t\r\n", Settings{}},
  };
  // The error text is streamed so that a failing accepted case shows why the reader refused it.
  for (const auto& c : cases) {
    auto read = read_settings_text(c.text);
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

// Messages from text end with a 1-based line and column. A key appearing twice is refused even
// when its first value is null, and any text after the object, or a trailing comma, is an error.
// Values outside u32 are refused, and so are floats, even whole ones such as 5.0.
TEST(SettingsRead, TextRefusalsCarryTheirPosition) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected struct Settings at line 1 column 1"},
      {R"("x")", "invalid type: string \"x\", expected struct Settings at line 1 column 3"},
      {"true", "invalid type: boolean `true`, expected struct Settings at line 1 column 4"},
      {"[]", "invalid length 0, expected struct Settings with 33 elements at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"theme_mode":null,"theme_mode":"dark"})", "duplicate field `theme_mode` at line 1 column 31"},
      {R"({"auto_pull_interval_minutes":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 40"},
      {R"({"auto_pull_interval_minutes":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 32"},
      {R"({"auto_pull_interval_minutes":5.0})", "invalid type: floating point `5.0`, expected u32 at line 1 column 33"},
      {R"({"auto_pull_interval_minutes":"5"})", "invalid type: string \"5\", expected u32 at line 1 column 33"},
      {R"({"git_enabled":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 21"},
      {R"({"git_enabled":1})", "invalid type: integer `1`, expected a boolean at line 1 column 16"},
      {R"({"theme_mode":5})", "invalid type: integer `5`, expected a string at line 1 column 15"},
      {"{\n  \"close_to_tray\": 1\n}", "invalid type: integer `1`, expected a boolean at line 2 column 20"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {R"({"theme_mode": "dark",})", "trailing comma at line 1 column 23"},
  };
  for (const auto& c : cases) {
    auto read = read_settings_text(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.message) << c.text;
  }
  // One value more than the record has fails at that value.
  auto long_array = read_settings_text(nulls(34));
  ASSERT_FALSE(long_array);
  // "[null" fills columns 1..5, and each further ",null" adds 5 columns, so 33 values end at
  // column 165. The 34th comma sits at 166, and the refusal points at column 167, 33 * 5 + 2,
  // where its "null" begins.
  EXPECT_EQ(long_array.error(), "trailing characters at line 1 column " + std::to_string(33 * 5 + 2));
}

// Reading an already parsed value gives the same wording without a position. The 34-element array
// is refused as "fewer elements" rather than as trailing characters, because there is no text left
// to point into.
TEST(SettingsRead, ValueRefusalsHaveNoPosition) {
  struct Case {
    std::string value;
    std::string message;
  };
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected struct Settings"},
      {"[]", "invalid length 0, expected struct Settings with 33 elements"},
      {nulls(34), "invalid length 34, expected fewer elements in array"},
      {R"({"git_enabled": "true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"autogit_idle_threshold_seconds": -3})", "invalid value: integer `-3`, expected u32"},
      {R"({"ui_language": ["en"]})", "invalid type: sequence, expected a string"},
      {R"({"logging_level": {}})", "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    auto read = read_settings_value(json::Value::parse(c.value));
    ASSERT_FALSE(read) << c.value;
    EXPECT_EQ(read.error(), c.message) << c.value;
  }
}

// The nested records fail the whole read with their own messages.
TEST(SettingsRead, NestedRecordRefusals) {
  struct Case {
    std::string settings;
    std::string message;
  };
  // Kinds must be one of the snake_case names, in exact case, or a map. A null kind is refused as
  // "expected string or map". Positional records need exact lengths: 8 for a provider, 5 for a
  // conversation and 3 for a font role. The numeric fields are u32 or f32 and refuse text, floats
  // where integers are expected, and out-of-range integers. Capabilities given as a map need every
  // flag present.
  const Case cases[] = {
      // providers
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": "ollama"}]})", "missing field `models`"},
      {R"({"ai_model_providers": [{"kind": "ollama", "models": []}]})", "missing field `id`"},
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": "Ollama", "models": []}]})",
       "unknown variant `Ollama`, expected one of `open_ai`, `anthropic`, `open_ai_compatible`, `ollama`, "
       "`lm_studio`, `open_router`, `gemini`, `vllm`, `deepseek`, `glm`"},
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": "lm-studio", "models": []}]})",
       "unknown variant `lm-studio`, expected one of `open_ai`, `anthropic`, `open_ai_compatible`, `ollama`, "
       "`lm_studio`, `open_router`, `gemini`, `vllm`, `deepseek`, `glm`"},
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": null, "models": []}]})",
       "invalid type: unit value, expected string or map"},
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": "ollama", "api_key_storage": "file", "models": []}]})",
       "unknown variant `file`, expected one of `none`, `env`, `local_file`"},
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": "ollama", "headers": {"x": 1}, "models": []}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": "ollama", "models": null}]})",
       "invalid type: unit value, expected a sequence"},
      {R"({"ai_model_providers": [["a", "A", "ollama", null, null, null, null]]})",
       "invalid length 7, expected struct AiModelProvider with 8 elements"},
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": "ollama", "models": [{"id": "m", "context_window": 8192.0, "capabilities": [true, true, true, true, true]}]}]})",
       "invalid type: floating point `8192.0`, expected u32"},
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": "ollama", "models": [{"id": "m", "max_output_tokens": 4294967296, "capabilities": [true, true, true, true, true]}]}]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": "ollama", "models": [{"id": "m", "capabilities": {"streaming": true, "tools": true, "json_mode": true}}]}]})",
       "missing field `vision`"},
      {R"({"ai_model_providers": [{"id": "a", "name": "A", "kind": "ollama", "models": [{"id": "m"}]}]})",
       "missing field `capabilities`"},
      // conversations
      {R"({"ai_workspace_conversations": [{"id": "c"}]})", "missing field `title`"},
      {R"({"ai_workspace_conversations": [{"archived": true}]})", "missing field `id`"},
      {R"({"ai_workspace_conversations": [{"id": "c", "title": "t", "archived": "true"}]})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"ai_workspace_conversations": [{"id": null, "title": "t"}]})",
       "invalid type: unit value, expected a string"},
      {R"({"ai_workspace_conversations": ["c"]})",
       "invalid type: string \"c\", expected struct AiWorkspaceConversationSetting"},
      {R"({"ai_workspace_conversations": [[null, "c", null, null]]})",
       "invalid length 4, expected struct AiWorkspaceConversationSetting with 5 elements"},
      // typography
      {R"({"typography": 5})", "invalid type: integer `5`, expected struct TypographySetting"},
      {R"({"typography": {"latin": "Inter"}})", "invalid type: string \"Inter\", expected struct FontRoleSetting"},
      {R"({"typography": {"latin": ["Inter", 16]}})",
       "invalid length 2, expected struct FontRoleSetting with 3 elements"},
      {R"({"typography": {"latin": {"weight": 400.0}}})", "invalid type: floating point `400.0`, expected u32"},
      {R"({"typography": {"latin": {"weight": -100}}})", "invalid value: integer `-100`, expected u32"},
      {R"({"typography": {"latin": {"weight": 4294967296}}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"typography": {"latin": {"weight": "400"}}})", "invalid type: string \"400\", expected u32"},
      {R"({"typography": {"mono": {"size": "16"}}})", "invalid type: string \"16\", expected f32"},
      {R"({"typography": {"paragraph_spacing": true}})", "invalid type: boolean `true`, expected f32"},
  };
  // Any single bad nested field fails the whole read rather than dropping just that record.
  for (const auto& c : cases) {
    auto read = read_settings_value(json::Value::parse(c.settings));
    ASSERT_FALSE(read) << c.settings;
    EXPECT_EQ(read.error(), c.message) << c.settings;
  }
}

// Duplicate keys inside nested objects are caught while reading the text, with the position of the
// repeated key, just as at the top level.
TEST(SettingsRead, DuplicateKeysInNestedRecordsOfTheFile) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"ai_model_providers":[{"id":"a","name":"A","name":"B"}]})", "duplicate field `name` at line 1 column 50"},
      {R"({"typography":{"latin":{"family":"A","family":"B"}}})", "duplicate field `family` at line 1 column 45"},
      {R"({"ai_workspace_conversations":[{"id":"a","id":"b"}]})", "duplicate field `id` at line 1 column 45"},
  };
  for (const auto& c : cases) {
    auto read = read_settings_text(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.message) << c.text;
  }
}

// Shows the accepted nested forms. The kind may be given as a map, records may be positional, keys
// may come in any order, and unknown keys are skipped. An integer size reads as f32, and an empty
// role is an all-unset `FontRoleSetting`. 1e40 overflows f32 to infinity and is kept; only
// normalising would unset it.
TEST(SettingsRead, NestedRecordShapes) {
  auto read = read_settings_text(R"({
    "ai_model_providers": [
      {"id": "local", "name": "Local", "kind": {"ollama": null}, "headers": {"b": "2", "a": "1", "b": "3"},
       "models": [{"id": "llama", "capabilities": {"reasoning": true, "streaming": true, "tools": false,
                                                    "vision": false, "json_mode": true, "extra": 1}}],
       "unknown": [1, 2]},
      ["cloud", "Cloud", "anthropic", "https://example.test", "env", "KEY", null, []]
    ],
    "ai_workspace_conversations": [{"title": "T", "id": "c1"}, [false, "c2", "m", null, "U"]],
    "typography": {"latin": {"family": "Inter", "size": 16, "WEIGHT": 700}, "cjk": ["Noto", 15.5, 400],
                   "mono": {}, "paragraph_spacing": 1e40}
  })");
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read->ai_model_providers);
  const auto& providers = *read->ai_model_providers;
  ASSERT_EQ(providers.size(), 2u);
  EXPECT_EQ(providers[0].kind, AiProviderKind::Ollama);
  // "b" appears twice in the headers; the value "3" replaces "2".
  EXPECT_EQ(providers[0].headers, (ProviderHeaders{{"a", "1"}, {"b", "3"}}));  // the later value wins
  EXPECT_EQ(providers[0].api_key_storage, std::nullopt);
  ASSERT_EQ(providers[0].models.size(), 1u);
  // Going by the map above, the positional order of the capability flags is streaming, tools,
  // vision, json_mode and reasoning. The unknown "extra" key is ignored.
  EXPECT_EQ(providers[0].models[0].capabilities, (AiModelCapabilities{true, false, false, true, true}));
  EXPECT_EQ(providers[1], (AiModelProvider{"cloud",
                                           "Cloud",
                                           AiProviderKind::Anthropic,
                                           "https://example.test",
                                           ApiKeyStorage::Env,
                                           "KEY",
                                           std::nullopt,
                                           {}}));

  ASSERT_TRUE(read->ai_workspace_conversations);
  EXPECT_EQ(*read->ai_workspace_conversations,
            (std::vector<AiWorkspaceConversationSetting>{{std::nullopt, "c1", std::nullopt, std::nullopt, "T"},
                                                         {false, "c2", "m", std::nullopt, "U"}}));

  ASSERT_TRUE(read->typography);
  // "WEIGHT" does not match "weight", so it is skipped and the weight stays unset.
  EXPECT_EQ(read->typography->latin, (FontRoleSetting{"Inter", 16.0f, std::nullopt}));
  EXPECT_EQ(read->typography->cjk, (FontRoleSetting{"Noto", 15.5f, 400u}));
  EXPECT_EQ(read->typography->mono, FontRoleSetting{});
  ASSERT_TRUE(read->typography->paragraph_spacing);
  // The value is only read here, not normalised, so the infinite spacing survives.
  EXPECT_TRUE(std::isinf(*read->typography->paragraph_spacing));
}

}  // namespace
}  // namespace brelto::settings
