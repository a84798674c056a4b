// normalize_settings, one table per family of fields.

#include "settings/normalize.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <string>

namespace brelto::settings {
namespace {

using Text = std::optional<std::string>;
using TextField = std::optional<std::string> Settings::*;

// Choice fields are trimmed, including Unicode spaces such as U+3000 and U+00A0, and then ASCII
// lower-cased. Values outside the field's set, blanks and unset inputs all become unset. Some
// fields also map aliases: "wsl" and "native" turn into "default" for the git provider, and
// "gemini" turns into "antigravity" for the agent.
TEST(NormalizeSettings, ChoiceFields) {
  struct Case {
    // A pointer to a `Settings` member lets one table drive every choice field through
    // `s.*c.field`.
    TextField field;
    Text input;
    Text expected;
  };
  const Case cases[] = {
      {&Settings::theme_mode, " Dark ", "dark"},
      {&Settings::theme_mode, "SYSTEM", "system"},
      {&Settings::theme_mode, "\u3000light\u00A0", "light"},  // Unicode white space
      {&Settings::theme_mode, "night", std::nullopt},
      {&Settings::theme_mode, "  ", std::nullopt},
      {&Settings::theme_mode, std::nullopt, std::nullopt},
      {&Settings::release_channel, "Alpha ", "alpha"},
      {&Settings::release_channel, "beta", std::nullopt},
      {&Settings::date_display_format, "European", "european"},
      {&Settings::date_display_format, "uk", std::nullopt},
      {&Settings::note_width_mode, "FULL", "full"},
      {&Settings::image_align_mode, "Center", "center"},
      {&Settings::image_align_mode, "centre", std::nullopt},
      {&Settings::logging_level, "\tTrace\n", "trace"},
      {&Settings::logging_level, "warning", std::nullopt},
      {&Settings::mobile_vault_storage, "Custom", "custom"},
      {&Settings::git_provider, " WSL ", "default"},
      {&Settings::git_provider, "Native", "default"},
      {&Settings::git_provider, "DEFAULT", "default"},
      {&Settings::git_provider, "CUSTOM", "custom"},
      {&Settings::git_provider, "git", std::nullopt},
      {&Settings::git_provider, " ", std::nullopt},
      {&Settings::default_ai_agent, "Gemini", "antigravity"},
      {&Settings::default_ai_agent, "CLAUDE_CODE", "claude_code"},
      {&Settings::default_ai_agent, "claude-code", std::nullopt},
      {&Settings::default_ai_agent, " workbuddy ", "workbuddy"},
      {&Settings::default_ai_agent, "dsh", "dsh"},
      {&Settings::default_ai_agent, "cursor", std::nullopt},
      // Lower-casing touches A-Z only: a dotted capital I stays and misses.
      {&Settings::theme_mode, "L\u0130GHT", std::nullopt},
  };
  // Each case starts from default `Settings`, so only the field under test carries a value into
  // `normalize_settings`.
  for (const auto& c : cases) {
    Settings s;
    s.*c.field = c.input;
    // The `value_or` only labels a failing case; the comparison itself still distinguishes unset
    // from empty.
    EXPECT_EQ(normalize_settings(s).*c.field, c.expected) << c.input.value_or("<unset>");
  }
}

// Every agent identifier in this list must survive normalising unchanged. An identifier outside
// it, such as "cursor" in the table above, is unset.
TEST(NormalizeSettings, AgentIdentifiersAreTheAgentKinds) {
  for (const char* id :
       {"claude_code", "codex", "copilot", "opencode", "pi", "antigravity", "kiro", "hermes", "dsh", "workbuddy"}) {
    Settings s;
    s.default_ai_agent = id;
    EXPECT_EQ(normalize_settings(s).default_ai_agent, id);
  }
}

// Language names match regardless of case, accept '_' or '-' as the separator, and come out in
// canonical casing. Some regions fold into one tag: "en-US" and "en-GB" become "en", "zh-MO"
// becomes "zh-TW", and "es_MX" becomes "es-419". Bare "es" and "pt" are refused, because each
// would match two tags. An extra subtag, as in "en-us-x", also fails.
TEST(NormalizeSettings, UiLanguage) {
  struct Case {
    Text input;
    Text expected;
  };
  const Case cases[] = {
      {"zh_Hant", "zh-TW"},
      {"EN-us", "en"},
      {"en-GB", "en"},
      {"BE-LATN", "be-Latn"},
      {"es-ES", "es-ES"},
      {"es", std::nullopt},
      {"pt", std::nullopt},
      {"es_MX", "es-419"},
      {" de ", "de-DE"},
      {"zh-hans", "zh-CN"},
      {"zh-MO", "zh-TW"},
      {"vi-VN", "vi"},
      {"pt-br", "pt-BR"},
      {"sk_sk", "sk-SK"},
      {"en-us-x", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_ui_language(c.input), c.expected) << c.input.value_or("<unset>");
  }
  // 60 spellings name the page's 19 tags, and every tag reads as itself.
  EXPECT_EQ(kLanguageAliases.size(), 60u);
  std::set<std::string_view> keys;
  std::set<std::string_view> tags;
  for (const auto& alias : kLanguageAliases) {
    keys.insert(alias.key);
    tags.insert(alias.tag);
    // Both an alias key and its target tag must normalise to the tag, so that normalising again
    // changes nothing.
    EXPECT_EQ(normalize_ui_language(std::string(alias.key)), std::string(alias.tag));
    EXPECT_EQ(normalize_ui_language(std::string(alias.tag)), std::string(alias.tag));
  }
  EXPECT_EQ(keys.size(), 60u);
  EXPECT_EQ(tags, (std::set<std::string_view>{"en", "it-IT", "fr-FR", "de-DE", "ru-RU", "es-ES", "pt-BR", "pt-PT",
                                              "es-419", "zh-CN", "zh-TW", "ja-JP", "ko-KR", "vi", "pl-PL", "be-BY",
                                              "be-Latn", "id-ID", "sk-SK"}));
}

// Free texts are trimmed at both ends only, and U+2028 counts as white space, so a text of only
// spaces becomes unset. A zero idle threshold becomes unset, but a zero pull interval stays 0, so
// the rule for zero differs per field. Booleans pass through untouched.
TEST(NormalizeSettings, FreeTextsAndNumbers) {
  Settings s;
  s.git_path = "  /usr/Local/bin/git \t";
  s.default_ai_target = " \u2028 ";
  s.autogit_idle_threshold_seconds = 0;
  s.autogit_inactive_threshold_seconds = 1;
  s.auto_pull_interval_minutes = 0;
  s.git_enabled = false;
  s.hide_gitignored_files = true;
  Settings n = normalize_settings(s);
  EXPECT_EQ(n.git_path, "/usr/Local/bin/git");
  EXPECT_EQ(n.default_ai_target, std::nullopt);
  EXPECT_EQ(n.autogit_idle_threshold_seconds, std::nullopt);
  EXPECT_EQ(n.autogit_inactive_threshold_seconds, 1u);
  EXPECT_EQ(n.auto_pull_interval_minutes, 0u);
  EXPECT_EQ(n.git_enabled, false);
  EXPECT_EQ(n.hide_gitignored_files, true);
  EXPECT_EQ(trimmed_non_empty(std::string(" A b ")), "A b");
}

// Fixed token limits and capability flags let each provider case vary only the model id and
// display name.
AiModelDefinition model(std::string id, Text display_name = std::nullopt) {
  return {std::move(id), std::move(display_name), 8192u, 1024u, {true, false, true, false, true}};
}

// A provider's id is trimmed and lower-cased, while its name, URL and key are only trimmed;
// headers and kind stay as given. Unset key storage becomes Env when a key remains, and None
// otherwise. Env with a blank key turns into None and unsets the key. A provider without a usable
// id, name or model is dropped.
TEST(NormalizeSettings, Providers) {
  struct Case {
    const char* name;
    AiModelProvider input;
    std::optional<AiModelProvider> expected;
  };
  const ProviderHeaders headers{{"X", " kept as is "}};
  const Case cases[] = {
      {"id lowered and trimmed, texts trimmed, headers and kind kept",
       {" OpenAI ",
        " My Provider ",
        AiProviderKind::OpenRouter,
        " https://x.test ",
        std::nullopt,
        " KEY ",
        headers,
        {model(" gpt ", " GPT ")}},
       AiModelProvider{"openai",
                       "My Provider",
                       AiProviderKind::OpenRouter,
                       "https://x.test",
                       ApiKeyStorage::Env,
                       "KEY",
                       headers,
                       {model("gpt", "GPT")}}},
      {"env without a variable becomes none",
       {"p", "P", AiProviderKind::OpenAi, "  ", ApiKeyStorage::Env, " ", std::nullopt, {model("m")}},
       AiModelProvider{"p",
                       "P",
                       AiProviderKind::OpenAi,
                       std::nullopt,
                       ApiKeyStorage::None,
                       std::nullopt,
                       std::nullopt,
                       {model("m")}}},
      {"local_file and none stay",
       {"p", "P", AiProviderKind::Anthropic, std::nullopt, ApiKeyStorage::LocalFile, "KEY", std::nullopt, {model("m")}},
       AiModelProvider{"p",
                       "P",
                       AiProviderKind::Anthropic,
                       std::nullopt,
                       ApiKeyStorage::LocalFile,
                       "KEY",
                       std::nullopt,
                       {model("m")}}},
      {"blank model ids dropped, blank display name unset",
       {"p",
        "P",
        AiProviderKind::Ollama,
        std::nullopt,
        ApiKeyStorage::None,
        std::nullopt,
        std::nullopt,
        {model(" "), model("a", " "), model("")}},
       AiModelProvider{"p",
                       "P",
                       AiProviderKind::Ollama,
                       std::nullopt,
                       ApiKeyStorage::None,
                       std::nullopt,
                       std::nullopt,
                       {model("a")}}},
      {"only a blank model: dropped",
       {"p", "P", AiProviderKind::Ollama, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {model("\t")}},
       std::nullopt},
      {"no models: dropped",
       {"p", "P", AiProviderKind::Ollama, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
       std::nullopt},
      {"blank id: dropped",
       {"  ", "P", AiProviderKind::Ollama, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {model("m")}},
       std::nullopt},
      {"blank name: dropped",
       {"p", " ", AiProviderKind::Ollama, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {model("m")}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case wraps its provider in a one-element list, so a dropped provider leaves an empty
    // result, which comes back unset.
    auto out = normalize_ai_model_providers(std::vector{c.input});
    if (c.expected) {
      ASSERT_TRUE(out) << c.name;
      EXPECT_EQ(*out, std::vector{*c.expected}) << c.name;
    } else {
      EXPECT_EQ(out, std::nullopt) << c.name;
    }
  }
}

// Two providers with the same id both survive, and their order is kept. A dropped provider leaves
// no gap between them. A list that is empty, holds only dropped providers, or is unset normalises
// to unset.
TEST(NormalizeSettings, ProviderListKeepsOrderAndDuplicatesAndUnsetsWhenEmpty) {
  AiModelProvider a{"same",       "A",          AiProviderKind::Vllm, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt,         {model("m")}};
  AiModelProvider b = a;
  b.name = "B";
  AiModelProvider dropped = a;
  dropped.models.clear();
  auto out = normalize_ai_model_providers(std::vector{a, dropped, b});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0].name, "A");
  EXPECT_EQ((*out)[1].name, "B");
  // `b` copies `a`, which has neither key nor storage, so its storage ends as None.
  EXPECT_EQ((*out)[1].api_key_storage, ApiKeyStorage::None);
  EXPECT_EQ(normalize_ai_model_providers(std::vector<AiModelProvider>{}), std::nullopt);
  EXPECT_EQ(normalize_ai_model_providers(std::vector{dropped}), std::nullopt);
  EXPECT_EQ(normalize_ai_model_providers(std::nullopt), std::nullopt);
}

// Ids and titles are trimmed, and a blank optional id, such as the third field here, becomes
// unset. The archived flag is kept as given, including unset. An entry with a blank id or title,
// U+3000 counting as blank, is dropped. A list with nothing left is unset.
TEST(NormalizeSettings, Conversations) {
  using C = AiWorkspaceConversationSetting;
  struct Case {
    const char* name;
    std::vector<C> input;
    std::optional<std::vector<C>> expected;
  };
  const Case cases[] = {
      {"trimmed, blank optional ids unset, archived kept",
       {{false, " c1 ", " ", " m ", " Title "}},
       std::vector<C>{{false, "c1", std::nullopt, "m", "Title"}}},
      {"blank id or title dropped",
       {{true, " ", std::nullopt, std::nullopt, "T"},
        {std::nullopt, "c", std::nullopt, std::nullopt, "\u3000"},
        {std::nullopt, "k", std::nullopt, std::nullopt, "K"}},
       std::vector<C>{{std::nullopt, "k", std::nullopt, std::nullopt, "K"}}},
      {"nothing left: unset", {{std::nullopt, "", std::nullopt, std::nullopt, ""}}, std::nullopt},
      {"empty list: unset", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    Settings s;
    s.ai_workspace_conversations = c.input;
    EXPECT_EQ(normalize_settings(s).ai_workspace_conversations, c.expected) << c.name;
  }
}

// The cap of 100 counts kept entries only. The leading blank-title entry is dropped first, so c0
// through c99 remain out of the 151 entries, and c100 through c149 are cut.
TEST(NormalizeSettings, AtMostHundredConversationsCountingOnlyKeptOnes) {
  std::vector<AiWorkspaceConversationSetting> list;
  list.push_back({std::nullopt, "blank-title", std::nullopt, std::nullopt, "  "});
  for (int i = 0; i < 150; ++i)
    list.push_back({std::nullopt, "c" + std::to_string(i), std::nullopt, std::nullopt, "t"});
  Settings s;
  s.ai_workspace_conversations = list;
  auto out = normalize_settings(s).ai_workspace_conversations;
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 100u);
  EXPECT_EQ(out->front().id, "c0");
  EXPECT_EQ(out->back().id, "c99");
}

// Sizes are clamped to 12..24 without rounding, and non-finite sizes become unset. Weights survive
// only as multiples of 100 within 300..700. Families are trimmed and cut to 64 characters. A role
// left with no valid field is unset.
TEST(NormalizeSettings, FontRoles) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const std::string seventy(70, 'x');
  // Each "字" takes 3 bytes in UTF-8, so the string holds 70 characters in 210 bytes.
  const std::string cjk_seventy = [] {
    std::string s;
    for (int i = 0; i < 70; ++i) s += "字";
    return s;
  }();
  // One row per rule: the role given, and what normalising leaves of it.
  auto row = [](const char* name, FontRoleSetting input, std::optional<FontRoleSetting> expected) {
    EXPECT_EQ(normalize_font_role(input), expected) << name;
  };
  row("size below clamped up", {"Inter", 8.0f, 700u}, FontRoleSetting{"Inter", 12.0f, 700u});
  row("size above clamped down", {std::nullopt, 30.0f, std::nullopt},
      FontRoleSetting{std::nullopt, 24.0f, std::nullopt});
  row("size inside kept unrounded", {std::nullopt, 13.5f, std::nullopt},
      FontRoleSetting{std::nullopt, 13.5f, std::nullopt});
  row("non-finite size unset", {"A", inf, std::nullopt}, FontRoleSetting{"A", std::nullopt, std::nullopt});
  row("NaN size unset", {"A", std::numeric_limits<float>::quiet_NaN(), std::nullopt},
      FontRoleSetting{"A", std::nullopt, std::nullopt});
  row("weight not in hundreds unset", {"A", std::nullopt, 450u}, FontRoleSetting{"A", std::nullopt, std::nullopt});
  row("weight outside 300..700 unset", {"A", std::nullopt, 800u}, FontRoleSetting{"A", std::nullopt, std::nullopt});
  row("weight 300 kept", {"A", std::nullopt, 300u}, FontRoleSetting{"A", std::nullopt, 300u});
  row("family trimmed", {" Noto Sans ", std::nullopt, 600u}, FontRoleSetting{"Noto Sans", std::nullopt, 600u});
  row("family cut to 64", {seventy, std::nullopt, std::nullopt},
      FontRoleSetting{seventy.substr(0, 64), std::nullopt, std::nullopt});
  // 64 characters of 3 bytes each make 192 bytes, showing the cut counts code points rather than
  // bytes.
  row("family cut to 64 characters, not bytes", {cjk_seventy, std::nullopt, std::nullopt},
      FontRoleSetting{cjk_seventy.substr(0, 64 * 3), std::nullopt, std::nullopt});
  row("nothing valid left: unset", {" ", inf, 450u}, std::nullopt);
  row("empty role: unset", {}, std::nullopt);
  EXPECT_EQ(normalize_font_role(std::nullopt), std::nullopt);
}

TEST(NormalizeSettings, ParagraphSpacingAndTypography) {
  struct Case {
    float input;
    std::optional<float> expected;
  };
  const Case cases[] = {
      {1.234f, 1.23f}, {0.125f, 0.13f}, {2.5f, 2.0f}, {-0.5f, 0.0f},
      {1.2f, 1.2f},    {0.0f, 0.0f},    {2.0f, 2.0f}, {std::numeric_limits<float>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) {
    Settings s;
    s.typography = TypographySetting{std::nullopt, std::nullopt, std::nullopt, c.input};
    auto typography = normalize_settings(s).typography;
    if (c.expected) {
      ASSERT_TRUE(typography) << c.input;
      EXPECT_EQ(typography->paragraph_spacing, c.expected) << c.input;
    } else {
      EXPECT_EQ(typography, std::nullopt) << c.input;
    }
  }

  // The blank family and the 450 weight leave the first role empty, and the second role is empty
  // to begin with. With no spacing set, nothing remains, so typography is unset.
  Settings only_blank_roles;
  only_blank_roles.typography =
      TypographySetting{FontRoleSetting{" ", std::nullopt, 450u}, FontRoleSetting{}, std::nullopt, std::nullopt};
  EXPECT_EQ(normalize_settings(only_blank_roles).typography, std::nullopt);

  // The empty first role becomes unset, while the mono role survives with its size 40 clamped to
  // 24.
  Settings one_role;
  one_role.typography =
      TypographySetting{FontRoleSetting{}, std::nullopt, FontRoleSetting{"Mono", 40.0f, 500u}, std::nullopt};
  EXPECT_EQ(normalize_settings(one_role).typography,
            (TypographySetting{std::nullopt, std::nullopt, FontRoleSetting{"Mono", 24.0f, 500u}, std::nullopt}));
}

// The input mixes aliases, blanks and out-of-range values for many fields, and a second pass must
// leave the result exactly as the first did. Defaults must also pass through unchanged.
TEST(NormalizeSettings, NormalisingTwiceChangesNothing) {
  Settings s;
  s.theme_mode = " LIGHT ";
  s.ui_language = "zh_hk";
  s.git_provider = "wsl";
  s.git_path = " git ";
  s.default_ai_agent = "GEMINI";
  s.autogit_idle_threshold_seconds = 0;
  s.ai_model_providers = std::vector<AiModelProvider>{
      {" P ", " Name ", AiProviderKind::Deepseek, " ", std::nullopt, " KEY ", std::nullopt, {model(" m ", " ")}}};
  s.ai_workspace_conversations = std::vector<AiWorkspaceConversationSetting>{{true, " c ", " ", " ", " t "}};
  s.typography = TypographySetting{FontRoleSetting{" F ", 99.0f, 401u}, std::nullopt, std::nullopt, 1.2345f};
  Settings once = normalize_settings(s);
  EXPECT_EQ(normalize_settings(once), once);
  EXPECT_EQ(once.ui_language, "zh-TW");
  EXPECT_EQ(once.default_ai_agent, "antigravity");
  EXPECT_EQ(normalize_settings(Settings{}), Settings{});
}

}  // namespace
}  // namespace brelto::settings
