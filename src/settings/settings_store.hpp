#pragma once
// `settings.json`: read afresh and normalised on every load, normalised and
// rewritten whole on every save. Nothing is cached; the next load sees the
// last save.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/value.hpp"
#include "settings/settings.hpp"

namespace brelto::settings {

inline constexpr std::string_view kSettingsFileName = "settings.json";

// The record from the whole text of a settings file (only white space may
// follow the value); errors carry their line and column.
Result<Settings> read_settings_text(std::string_view text);

// The record from the parsed `settings` argument of the page; errors carry
// no position.
Result<Settings> read_settings_value(const json::Value& value);

// The file's bytes: pretty-printed, all 33 keys, `null` for unset fields, no
// line break after the closing brace.
std::string settings_file_text(const Settings& settings);

// The normalised settings from the file the configuration folder policy
// names for reading; every field unset when that file does not exist.
Result<Settings> load_settings();

// Normalises `settings` and replaces the file the policy names for writing
// with it (atomically, under a lock shared with other processes).
Status save_settings_file(Settings settings);

}  // namespace brelto::settings
