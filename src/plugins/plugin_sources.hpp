#pragma once
// Plugin sources the user picks: a folder holding a plugin's files, or a
// ZIP archive of one. Inspecting a source writes nothing; copying one brings
// it into an empty staging folder the installer made, within the plugin
// limits (4096 files, 64 MiB). Blocking; errors are PluginError values.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "json/record_fields.hpp"
#include "plugins/plugin_error.hpp"

namespace brelto::plugins {

inline constexpr std::string_view kFolderSource = "folder";
inline constexpr std::string_view kZipSource = "zip";

inline constexpr std::uint64_t kMaxPluginFiles = 4096;
inline constexpr std::uint64_t kMaxPluginMiB = 64;
inline constexpr std::uint64_t kMaxPluginBytes = kMaxPluginMiB * 1024 * 1024;

struct PluginSourceInspection {
  std::string kind;  // "folder" or "zip"
  std::string manifest_text;
};

// Running counts of a plugin's files and bytes (saturating, never wrapping).
struct PluginFolderCounters {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// The kind of `source` and the text of its manifest: a folder's own
// "manifest.json", or an archive's at its root or under its one top-level
// folder (read no further than the cap).
PluginResult<PluginSourceInspection> read_plugin_source(const std::filesystem::path& source);

// Unpacks (kind "zip") or copies (any other kind) `source` into `staging`,
// an existing empty folder. A folder copy leaves out top-level dot entries
// and refuses links anywhere else. Removes nothing on failure: the caller
// removes the staging folder.
PluginResult<void> copy_plugin_source(const std::filesystem::path& source, const std::filesystem::path& staging,
                                      std::string_view kind);

// Walks `folder` (real folders only; a link counts as a file, never
// followed) and adds each file and its listed size to `counters`; too-large
// past the plugin limits.
PluginResult<void> check_plugin_folder_limits(const std::filesystem::path& folder, PluginFolderCounters& counters);

}  // namespace brelto::plugins

template <>
struct brelto::json::Record<brelto::plugins::PluginSourceInspection> {
  using R = brelto::plugins::PluginSourceInspection;
  static constexpr std::string_view name = "PluginSourceInfo";
  static constexpr auto fields = std::tuple{field("kind", &R::kind), field("manifestText", &R::manifest_text)};
};
