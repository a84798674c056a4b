#pragma once
// The installed plugins as the page sees them: one record per plugin
// folder, which never fails (whatever is wrong becomes its `problem`), and
// the listing of the plugins folder sorted by id.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/record_fields.hpp"
#include "plugins/plugin_error.hpp"

namespace brelto::plugins {

// The problem code of a plugin whose manifest names another id than its
// folder.
inline constexpr std::string_view kIdMismatch = "id-mismatch";

struct InstalledPluginInfo {
  std::string id;    // the folder's name
  std::string path;  // the folder's full path
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::int64_t> api_version;
  std::optional<std::string> min_app_version;
  std::optional<std::string> manifest_text;
  bool has_styles = false;
  std::optional<std::string> problem;
};

// The record of the plugin folder `folder`.
InstalledPluginInfo parse_plugin_manifest(const std::filesystem::path& folder);

// Sorts by id, byte-wise ascending, stable.
void sort_installed_plugins(std::vector<InstalledPluginInfo>& plugins);

// Every plugin folder of `plugins_folder` (no links, no ".staging-" names,
// folders only), sorted; empty when the folder does not exist; io when it
// or one of its entries cannot be read (never a partial list).
PluginResult<std::vector<InstalledPluginInfo>> list_plugins(const std::filesystem::path& plugins_folder);

}  // namespace brelto::plugins

template <>
struct brelto::json::Record<brelto::plugins::InstalledPluginInfo> {
  using R = brelto::plugins::InstalledPluginInfo;
  static constexpr std::string_view name = "InstalledPluginInfo";
  static constexpr auto fields =
      std::tuple{field("id", &R::id),
                 field("path", &R::path),
                 field("name", &R::name),
                 field("version", &R::version),
                 field("description", &R::description),
                 field("author", &R::author),
                 field("apiVersion", &R::api_version),
                 field("minAppVersion", &R::min_app_version),
                 field("manifestText", &R::manifest_text),
                 field("hasStyles", &R::has_styles),
                 field("problem", &R::problem)};
};
