/*
 * Cleans the user's settings one field at a time. Free text is trimmed and unset when blank.
 * Enumerated choices are trimmed, lower-cased and kept only when listed, and numbers are clamped
 * or unset. Nested records (typography, AI providers, conversations) are rebuilt and dropped when
 * nothing valid remains. Each normalizer maps an absent value to absent and an invalid one to
 * absent, not to a fallback. The helpers in the unnamed namespace stay local; trimmed_non_empty,
 * the language, git-provider, font-role and provider-list normalizers and the alias table are
 * visible to other code.
 */
#include "settings/normalize.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "base/text.hpp"
#include "text/unicode.hpp"

namespace brelto::settings {
namespace {

constexpr std::size_t kMaxConversations = 100;
constexpr std::size_t kMaxFontFamilyLength = 64;  // Unicode scalar values

// Each list holds the lowercase spellings that choice() accepts. Input is trimmed and lowered
// first, so " Dark" passes as "dark".
constexpr std::array<std::string_view, 1> kReleaseChannels = {"alpha"};
constexpr std::array<std::string_view, 3> kThemeModes = {"light", "dark", "system"};
constexpr std::array<std::string_view, 4> kDateDisplayFormats = {"us", "iso", "european", "friendly"};
constexpr std::array<std::string_view, 3> kNoteWidthModes = {"normal", "wide", "full"};
constexpr std::array<std::string_view, 3> kImageAlignModes = {"left", "center", "right"};
constexpr std::array<std::string_view, 5> kLoggingLevels = {"error", "warn", "info", "debug", "trace"};
constexpr std::array<std::string_view, 2> kMobileVaultStorages = {"app", "custom"};
// The identifiers of the coding agents, in their order.
constexpr std::array<std::string_view, 10> kAgentIds = {
    "claude_code", "codex", "copilot", "opencode", "pi", "antigravity", "kiro", "hermes", "dsh", "workbuddy",
};
// Only these exact weights survive normalize_font_role; 450 is dropped, not rounded.
constexpr std::array<std::uint32_t, 5> kFontWeights = {300, 400, 500, 600, 700};

std::string trimmed_lower(std::string_view text) { return ascii_lowercase(text::trim_white_space(text)); }

template <std::size_t N>
std::optional<std::string> choice(const std::optional<std::string>& value,
                                  const std::array<std::string_view, N>& accepted) {
  if (!value) return std::nullopt;
  std::string lowered = trimmed_lower(*value);
  if (std::find(accepted.begin(), accepted.end(), lowered) == accepted.end()) return std::nullopt;
  return lowered;
}

std::optional<std::string> normalize_agent(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string lowered = trimmed_lower(*value);
  // "gemini" is not in kAgentIds, so it is checked before the list lookup and mapped to
  // "antigravity".
  if (lowered == "gemini") return std::string("antigravity");
  if (std::find(kAgentIds.begin(), kAgentIds.end(), lowered) == kAgentIds.end()) return std::nullopt;
  return lowered;
}

std::optional<std::uint32_t> unset_when_zero(std::optional<std::uint32_t> value) {
  // Comparing an empty optional with 0u gives false, so an unset value passes through; only an
  // explicit 0 becomes unset.
  if (value == 0u) return std::nullopt;
  return value;
}

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
  // Each step passes one lead byte and then its continuation bytes (10xxxxxx), so the cut never
  // splits a character. Example: "héllo" with count 2 stops at byte 3, after the two-byte é, and
  // gives "hé".
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

std::optional<float> clamped(std::optional<float> value, float low, float high) {
  // Non-finite values (NaN and both infinities) become unset instead of being clamped to a bound.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return std::clamp(*value, low, high);
}

// Clamped to 0..2 and rounded to hundredths, halves away from zero, all in
// 32-bit floats.
std::optional<float> normalize_paragraph_spacing(std::optional<float> value) {
  auto spacing = clamped(value, 0.0f, 2.0f);
  if (!spacing) return std::nullopt;
  // Example: 0.125 becomes 12.5, which rounds to 13 and gives 0.13; 1.234 becomes 123.4, which
  // rounds to 123 and gives 1.23.
  float hundredths = *spacing * 100.0f;
  return std::round(hundredths) / 100.0f;
}

std::optional<TypographySetting> normalize_typography(const std::optional<TypographySetting>& typography) {
  if (!typography) return std::nullopt;
  TypographySetting out{
      normalize_font_role(typography->latin),
      normalize_font_role(typography->cjk),
      normalize_font_role(typography->mono),
      normalize_paragraph_spacing(typography->paragraph_spacing),
  };
  // A typography with no valid part is dropped as a whole, so an empty object is not kept.
  if (!out.latin && !out.cjk && !out.mono && !out.paragraph_spacing) return std::nullopt;
  return out;
}

std::optional<std::vector<AiWorkspaceConversationSetting>> normalize_conversations(
    const std::optional<std::vector<AiWorkspaceConversationSetting>>& conversations) {
  if (!conversations) return std::nullopt;
  std::vector<AiWorkspaceConversationSetting> kept;
  for (const auto& conversation : *conversations) {
    // The cap counts kept conversations: skipped entries do not use up the 100, and everything
    // after the hundredth kept entry is discarded.
    if (kept.size() == kMaxConversations) break;
    std::string id(text::trim_white_space(conversation.id));
    std::string title(text::trim_white_space(conversation.title));
    // Entries with a blank id or title are dropped. archived passes as given, and the model and
    // target ids are trimmed or unset.
    if (id.empty() || title.empty()) continue;
    kept.push_back({
        conversation.archived,
        std::move(id),
        trimmed_non_empty(conversation.model_id),
        trimmed_non_empty(conversation.target_id),
        std::move(title),
    });
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::optional<AiModelProvider> normalize_provider(const AiModelProvider& provider) {
  AiModelProvider out;
  // Ids are trimmed and lower-cased, so "OpenAI " and "openai" give the same id; such duplicates
  // are not merged.
  out.id = trimmed_lower(provider.id);
  out.name = std::string(text::trim_white_space(provider.name));
  out.kind = provider.kind;
  out.base_url = trimmed_non_empty(provider.base_url);
  out.api_key_env_var = trimmed_non_empty(provider.api_key_env_var);
  // An explicit None or LocalFile is kept. Env or unset becomes Env only when an env var name
  // survives trimming, and None otherwise. Example: Env with api_key_env_var "  " gives None.
  if (provider.api_key_storage == ApiKeyStorage::None || provider.api_key_storage == ApiKeyStorage::LocalFile) {
    out.api_key_storage = provider.api_key_storage;
  } else {
    out.api_key_storage = out.api_key_env_var ? ApiKeyStorage::Env : ApiKeyStorage::None;
  }
  // Headers are copied as they are, with names and values untrimmed.
  out.headers = provider.headers;
  for (const auto& model : provider.models) {
    std::string id(text::trim_white_space(model.id));
    if (id.empty()) continue;
    // Copying the whole model keeps its limits and capabilities; only the id and display name are
    // cleaned.
    AiModelDefinition cleaned = model;
    cleaned.id = std::move(id);
    cleaned.display_name = trimmed_non_empty(model.display_name);
    out.models.push_back(std::move(cleaned));
  }
  // A provider with a blank id or name, or with no model left, is dropped entirely.
  if (out.id.empty() || out.name.empty() || out.models.empty()) return std::nullopt;
  return out;
}

}  // namespace

// Built once during static initialization, as one flat entry per accepted key in row order. Keys
// are lowercase with hyphens, as normalize_ui_language builds them. A bare "es" or "pt" has no
// entry and becomes unset.
const std::vector<LanguageAlias> kLanguageAliases = [] {
  struct Row {
    std::string_view tag;
    std::initializer_list<std::string_view> keys;
  };
  const Row rows[] = {
      {"en", {"en", "en-us", "en-gb", "en-ca", "en-au"}},
      {"it-IT", {"it", "it-it"}},
      {"fr-FR", {"fr", "fr-fr"}},
      {"de-DE", {"de", "de-de"}},
      {"ru-RU", {"ru", "ru-ru"}},
      {"es-ES", {"es-es"}},
      {"pt-BR", {"pt-br"}},
      {"pt-PT", {"pt-pt"}},
      {"es-419", {"es-419", "es-ar", "es-bo", "es-cl", "es-co", "es-cr", "es-cu", "es-do", "es-ec", "es-gt", "es-hn",
                  "es-mx",  "es-ni", "es-pa", "es-pe", "es-pr", "es-py", "es-sv", "es-us", "es-uy", "es-ve"}},
      {"zh-CN", {"zh", "zh-cn", "zh-hans", "zh-sg"}},
      {"zh-TW", {"zh-tw", "zh-hant", "zh-hk", "zh-mo"}},
      {"ja-JP", {"ja", "ja-jp"}},
      {"ko-KR", {"ko", "ko-kr"}},
      {"vi", {"vi", "vi-vn"}},
      {"pl-PL", {"pl", "pl-pl"}},
      {"be-BY", {"be", "be-by"}},
      {"be-Latn", {"be-latn"}},
      {"id-ID", {"id", "id-id"}},
      {"sk-SK", {"sk", "sk-sk"}},
  };
  std::vector<LanguageAlias> aliases;
  for (const Row& row : rows) {
    for (std::string_view key : row.keys) aliases.push_back({key, row.tag});
  }
  return aliases;
}();

std::optional<std::string> trimmed_non_empty(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view trimmed = text::trim_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> normalize_git_provider(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string lowered = trimmed_lower(*value);
  // "custom" is kept, "native" and "wsl" collapse into "default", and anything else becomes unset.
  if (lowered == "custom") return lowered;
  if (lowered == "default" || lowered == "native" || lowered == "wsl") return std::string("default");
  return std::nullopt;
}

std::optional<std::string> normalize_ui_language(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  // Example: " ZH_Hant " becomes "zh-hant" and then tag "zh-TW". The first matching key in the
  // flat list wins.
  std::string key(text::trim_white_space(*value));
  std::replace(key.begin(), key.end(), '_', '-');
  key = ascii_lowercase(key);
  for (const auto& alias : kLanguageAliases) {
    if (alias.key == key) return std::string(alias.tag);
  }
  return std::nullopt;
}

std::optional<FontRoleSetting> normalize_font_role(const std::optional<FontRoleSetting>& role) {
  if (!role) return std::nullopt;
  FontRoleSetting out;
  // The family is trimmed and cut to 64 characters; a blank family stays unset.
  if (auto family = trimmed_non_empty(role->family)) out.family = first_characters(*family, kMaxFontFamilyLength);
  // Sizes are clamped, not dropped: 30 becomes 24.
  out.size = clamped(role->size, 12.0f, 24.0f);
  if (role->weight && std::find(kFontWeights.begin(), kFontWeights.end(), *role->weight) != kFontWeights.end()) {
    out.weight = role->weight;
  }
  if (!out.family && !out.size && !out.weight) return std::nullopt;
  return out;
}

std::optional<std::vector<AiModelProvider>> normalize_ai_model_providers(
    const std::optional<std::vector<AiModelProvider>>& providers) {
  if (!providers) return std::nullopt;
  std::vector<AiModelProvider> kept;
  for (const auto& provider : *providers) {
    // Invalid providers are skipped one at a time; the list becomes unset only when none survives.
    if (auto cleaned = normalize_provider(provider)) kept.push_back(std::move(*cleaned));
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

// Takes the settings by value and returns the cleaned copy; each listed field is replaced
// independently of the others.
Settings normalize_settings(Settings s) {
  s.git_path = trimmed_non_empty(s.git_path);
  s.git_provider = normalize_git_provider(s.git_provider);
  s.autogit_idle_threshold_seconds = unset_when_zero(s.autogit_idle_threshold_seconds);
  s.autogit_inactive_threshold_seconds = unset_when_zero(s.autogit_inactive_threshold_seconds);
  s.release_channel = choice(s.release_channel, kReleaseChannels);
  s.theme_mode = choice(s.theme_mode, kThemeModes);
  s.ui_language = normalize_ui_language(s.ui_language);
  s.date_display_format = choice(s.date_display_format, kDateDisplayFormats);
  s.note_width_mode = choice(s.note_width_mode, kNoteWidthModes);
  s.image_align_mode = choice(s.image_align_mode, kImageAlignModes);
  s.default_ai_agent = normalize_agent(s.default_ai_agent);
  s.default_ai_target = trimmed_non_empty(s.default_ai_target);
  s.ai_model_providers = normalize_ai_model_providers(s.ai_model_providers);
  s.ai_workspace_conversations = normalize_conversations(s.ai_workspace_conversations);
  s.logging_level = choice(s.logging_level, kLoggingLevels);
  s.typography = normalize_typography(s.typography);
  s.mobile_vault_storage = choice(s.mobile_vault_storage, kMobileVaultStorages);
  // The booleans and auto_pull_interval_minutes stay as they are.
  return s;
}

}  // namespace brelto::settings
