/*
 * Reads and writes settings.json through the JSON record codec, with normalize_settings applied on
 * both paths, so callers and the disk only ever see normalised values. A load resolves the read
 * path and returns an all-unset record when stat fails. Otherwise it reads, checks UTF-8, parses
 * and normalises. A save resolves the write path, creates its folder, normalises, serialises and
 * replaces the file.
 */
#include "settings/settings_store.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "app_config/resolve.hpp"
#include "base/text.hpp"
#include "json/record.hpp"
#include "platform/durable_file.hpp"
#include "settings/normalize.hpp"

namespace brelto::settings {

Result<Settings> read_settings_text(std::string_view text) { return json::read<Settings>(text); }

Result<Settings> read_settings_value(const json::Value& value) { return json::from_value<Settings>(value); }

std::string settings_file_text(const Settings& settings) { return json::write_pretty(settings); }

Result<Settings> load_settings() {
  auto path = app_config::resolve_app_config_read_paths(kSettingsFileName);
  if (!path) return fail(path.error());
  struct stat st {};
  // Any stat failure, not only a missing file, yields the all-unset record rather than an error;
  // only failures after this point are reported.
  if (::stat(path->c_str(), &st) != 0) return Settings{};
  auto text = platform::read_file(*path);
  if (!text) return fail("Failed to read settings: " + text.error());
  // Checked before parsing, so a file with broken UTF-8 gets its own message instead of a parse
  // error.
  if (!is_valid_utf8(*text)) return fail("Failed to read settings: the file is not valid UTF-8");
  auto settings = read_settings_text(*text);
  if (!settings) return fail("Failed to parse settings: " + settings.error());
  return normalize_settings(std::move(*settings));
}

Status save_settings_file(Settings settings) {
  auto path = app_config::resolve_app_config_file(kSettingsFileName);
  if (!path) return fail(path.error());
  // A bare file name has no parent, so no directory is created for it.
  if (path->has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return fail("Failed to create config directory: " + error.message());
  }
  // Normalised again here, so raw values from the page never reach the file; a second pass changes
  // nothing.
  const std::string bytes = settings_file_text(normalize_settings(std::move(settings)));
  // Replaced whole under a lock that other brelto processes (one per vault
  // window) share, so overlapping saves never mix their bytes.
  if (auto written = platform::replace_file_durably(*path, bytes, {.cross_process_lock = true}); !written) {
    return fail("Failed to write settings: " + written.error());
  }
  return {};
}

}  // namespace brelto::settings
