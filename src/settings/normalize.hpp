#pragma once
// The clean form of a Settings record: free texts trimmed, fields with a
// fixed set of values reduced to one of them or unset, the autogit
// thresholds unset at 0, and the provider list, the conversations and the
// typography cleaned. Applied after every load and before every save, so
// only normalised values are seen and stored. Pure; never fails;
// normalising twice changes nothing.
//
// Trimming removes Unicode white space (the White_Space property) at both
// ends; lower-casing touches only A-Z.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.hpp"

namespace brelto::settings {

Settings normalize_settings(Settings settings);

// `value` trimmed; unset when it was unset or nothing is left. Letter case
// stays.
std::optional<std::string> trimmed_non_empty(const std::optional<std::string>& value);

// "custom", "default" ("native" and "wsl" too), or unset.
std::optional<std::string> normalize_git_provider(const std::optional<std::string>& value);

// One of the page's 19 language tags, looked up with "_" read as "-" and in
// any letter case ("zh_Hant" gives "zh-TW"); unset for anything else.
std::optional<std::string> normalize_ui_language(const std::optional<std::string>& value);

// family trimmed and cut to 64 characters, size clamped to 12..24, weight
// one of 300..700 in hundreds; unset when nothing is left.
std::optional<FontRoleSetting> normalize_font_role(const std::optional<FontRoleSetting>& role);

// Providers cleaned one by one, in order; those without an id, a name or a
// model dropped; unset when none is left.
std::optional<std::vector<AiModelProvider>> normalize_ai_model_providers(
    const std::optional<std::vector<AiModelProvider>>& providers);

// The page's language tags, and the 60 accepted spellings that name them
// (lower-case, "-" separated).
struct LanguageAlias {
  std::string_view key;
  std::string_view tag;
};
extern const std::vector<LanguageAlias> kLanguageAliases;

}  // namespace brelto::settings
