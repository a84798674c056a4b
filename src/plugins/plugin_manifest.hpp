#pragma once
// A plugin's "manifest.json": reading the file (size cap before the read,
// UTF-8 checked, nothing parsed), the few keys the native side takes from
// it, and the id rule that decides which ids may become folder names and
// URL path segments.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "plugins/plugin_error.hpp"

namespace brelto::plugins {

inline constexpr std::string_view kManifestFileName = "manifest.json";
inline constexpr std::uint64_t kMaxManifestBytes = 262144;

// The prefix of the installer's staging and set-aside folders in the
// plugins folder; no usable id can begin with it.
inline constexpr std::string_view kStagingPrefix = ".staging-";

inline constexpr std::string_view PLUGIN_ID_PATTERN =
    "^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)*$";

// 2 to 64 bytes and the whole id matches PLUGIN_ID_PATTERN.
bool is_usable_plugin_id(std::string_view id);

// The text of the manifest file at `manifest_path`, as read (not trimmed,
// no byte order mark removed, not parsed). Codes: missing-manifest,
// unreadable, too-large (told by the metadata, the file is not read),
// invalid-manifest (not UTF-8).
PluginResult<std::string> read_plugin_manifest_file(const std::filesystem::path& manifest_path);

// The keys taken from a manifest. A text is taken only when it is a JSON
// string that is not blank (Unicode white space), and kept untrimmed;
// "apiVersion" only as an integer that fits 64 signed bits. A document that
// is not an object yields nothing.
struct ManifestValues {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::int64_t> api_version;
  std::optional<std::string> min_app_version;
};

// The values of a manifest text, or the JSON reader's error when the text
// is not one JSON document.
Result<ManifestValues> read_manifest_values(std::string_view manifest_text);

}  // namespace brelto::plugins
