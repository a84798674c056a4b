#pragma once
// The files of installed plugins as the plugin URI scheme serves them: the
// request path decoded once, confined to one plugin's folder and read whole
// (32 MiB at most); the content type by extension; the plain-text answer of
// every failure.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/host.hpp"
#include "plugins/plugin_error.hpp"

namespace brelto::plugins {

inline constexpr std::uint64_t kMaxServedPluginFileBytes = 33554432;

struct PluginAsset {
  std::string bytes;
  std::string_view mime_type;
};

// `request_path` is the URI's path without the query, still
// percent-encoded: "/<id>/<file path inside the plugin>".
PluginResult<PluginAsset> serve_plugin_asset(const std::filesystem::path& plugins_folder, std::string_view request_path);

// The content type for a file path's extension (ASCII letter case ignored).
std::string_view plugin_asset_mime_type(const std::filesystem::path& file);

// `message` as a plain-text answer with the fixed headers every plugin
// answer carries. `allow_origin` holds only tabs and printable ASCII.
platform::SchemeResponse plugin_text_response(int status, std::string_view message, std::string_view allow_origin);

}  // namespace brelto::plugins
