/*
 * Builds the page's list of installed plugins. list_plugins walks the plugins folder and keeps
 * real subfolders, parse_plugin_manifest turns each one into a record, and sort_installed_plugins
 * orders the records. Every kept folder yields a record: a read or parse failure only sets that
 * record's problem code, so one broken plugin never hides the others. An error while listing the
 * folder fails the whole call instead.
 */
#include "plugins/installed_plugins.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/core.h>

#include "plugins/plugin_manifest.hpp"
#include "text/utf8.hpp"

namespace brelto::plugins {

namespace fs = std::filesystem;

InstalledPluginInfo parse_plugin_manifest(const fs::path& folder) {
  InstalledPluginInfo info;
  // The id comes from the folder name, not the manifest, so a plugin whose manifest cannot be read
  // still has one.
  info.id = text::utf8_lossy(folder.filename().string());
  info.path = text::utf8_lossy(folder.string());

  std::error_code error;
  const auto styles = fs::status(folder / "styles.css", error);
  // fs::status follows links. Any existing non-directory counts, and a status error leaves
  // has_styles false.
  info.has_styles = !error && fs::exists(styles) && !fs::is_directory(styles);

  // id, path and has_styles are already set, so they survive the early returns below; the manifest
  // fields stay empty on those paths.
  auto text = read_plugin_manifest_file(folder / kManifestFileName);
  if (!text) {
    info.problem = std::string(text.error().code);
    return info;
  }
  info.manifest_text = std::move(*text);
  auto values = read_manifest_values(*info.manifest_text);
  if (!values) {
    info.problem = std::string(plugin_codes::kInvalidManifest);
    return info;
  }
  info.name = std::move(values->name);
  info.version = std::move(values->version);
  info.description = std::move(values->description);
  info.author = std::move(values->author);
  info.api_version = values->api_version;
  info.min_app_version = std::move(values->min_app_version);
  // A manifest with no id is accepted. When the ids differ, the record keeps every value it read
  // and only gains the problem.
  if (values->id && *values->id != info.id) info.problem = std::string(kIdMismatch);
  return info;
}

void sort_installed_plugins(std::vector<InstalledPluginInfo>& plugins) {
  // std::string compares as unsigned bytes through char_traits<char>.
  std::stable_sort(plugins.begin(), plugins.end(),
                   [](const InstalledPluginInfo& a, const InstalledPluginInfo& b) { return a.id < b.id; });
}

PluginResult<std::vector<InstalledPluginInfo>> list_plugins(const fs::path& plugins_folder) {
  auto listing_failed = [&](const std::error_code& error) {
    return plugin_fail(plugin_codes::kIo,
                       fmt::format("could not read {}: {}", plugins_folder.string(), error.message()));
  };
  std::error_code error;
  fs::directory_iterator it(plugins_folder, error);
  if (error) {
    // A plugins folder that does not exist yet means no plugins, not a failure.
    if (error == std::errc::no_such_file_or_directory) return std::vector<InstalledPluginInfo>{};
    return listing_failed(error);
  }
  std::vector<fs::path> folders;
  // Any error while stepping to or reading an entry ends the loop, and the check after it fails
  // the whole listing rather than returning part of it.
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const auto status = it->symlink_status(error);
    if (error) break;
    // symlink_status does not follow links, so a link to a folder is skipped just like a plain
    // file.
    if (fs::is_symlink(status) || !fs::is_directory(status)) continue;
    const std::string name = text::utf8_lossy(it->path().filename().string());
    if (name.starts_with(kStagingPrefix)) continue;
    folders.push_back(it->path());
  }
  if (error) return listing_failed(error);
  std::vector<InstalledPluginInfo> plugins;
  plugins.reserve(folders.size());
  // Manifests are read only after the listing has finished, so a manifest failure cannot end the
  // directory walk.
  for (const auto& folder : folders) plugins.push_back(parse_plugin_manifest(folder));
  sort_installed_plugins(plugins);
  return plugins;
}

}  // namespace brelto::plugins
