/*
 * Installs plugins into the plugins folder and removes them. install_plugin_files first reads and
 * checks the source's manifest and id without touching the disk. It then notes whether a folder of
 * that id already exists, creates a fresh staging folder and lets stage_and_move fill it and move
 * its content root into place. move_plugin_into_place sets an installed version aside under a
 * staging name and moves it back if the new one cannot go in. The staging folder is removed
 * whatever the outcome, and the returned record is parsed from the installed folder.
 */
#include "plugins/plugin_install.hpp"

#include <system_error>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/uuid.hpp"
#include "archive/safe_extract.hpp"
#include "platform/host.hpp"
#include "plugins/plugin_manifest.hpp"
#include "plugins/plugin_sources.hpp"

namespace brelto::plugins {

namespace fs = std::filesystem;

namespace {

// True, false, or the failure of the test itself.
PluginResult<bool> plugin_folder_exists(const fs::path& plugin_folder) {
  std::error_code error;
  // symlink_status looks at the entry itself, so a link named after the id counts as existing even
  // when its target is gone.
  const auto status = fs::symlink_status(plugin_folder, error);
  // A missing path is the answer false, not a failure; any other error from the test is reported
  // as io.
  if (error && error != std::errc::no_such_file_or_directory) {
    return plugin_fail(plugin_codes::kIo,
                       fmt::format("could not inspect {}: {}", plugin_folder.string(), error.message()));
  }
  return !error && fs::exists(status);
}

// Best-effort cleanup: errors are discarded because the caller's result is already decided and
// does not depend on it.
void remove_quietly(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Fills staging from the source, then requires a regular manifest.json at the root that
// archive::unpacked_content_root picks, and only then moves that root into the plugin folder.
PluginResult<void> stage_and_move(const fs::path& staging, const fs::path& plugin_folder, bool existed,
                                  const fs::path& source, std::string_view kind) {
  if (auto copied = copy_plugin_source(source, staging, kind); !copied) return copied;
  auto root = archive::unpacked_content_root(staging);
  if (!root) {
    return plugin_fail(plugin_codes::kIo, fmt::format("could not read {}: {}", staging.string(), root.error()));
  }
  std::error_code error;
  // fs::status follows links, so a link to a regular file passes; a folder, a dangling link or a
  // failed status all count as a missing manifest.
  if (!fs::is_regular_file(fs::status(*root / kManifestFileName, error)) || error) {
    return plugin_fail(plugin_codes::kMissingManifest, fmt::format("{} has no {}", root->string(), kManifestFileName));
  }
  return move_plugin_into_place(plugin_folder, existed, *root);
}

}  // namespace

Result<fs::path> plugins_dir(const platform::AppHandle& app) {
  const auto& data = app.paths().app_data;
  // An unset or empty app data path fails here; otherwise the plugins folder would resolve to a
  // bare relative "plugins" in the working directory.
  if (!data || data->empty()) {
    return fail("brelto:plugin:io: the app data directory is unavailable: no per-user data folder is known");
  }
  return *data / kPluginsFolderName;
}

fs::path new_staging_path(const fs::path& plugins_folder) {
  // The prefix keeps staging names apart from every usable id, which cannot start with a dot, so a
  // staging folder never collides with an installed plugin.
  return plugins_folder / (std::string(kStagingPrefix) + random_uuid_v4());
}

PluginResult<void> move_plugin_into_place(const fs::path& plugin_folder, bool existed, const fs::path& content_root) {
  // With no installed version there is nothing to set aside, and the move refuses to replace
  // whatever appeared since the existence test.
  if (!existed) {
    // Never over a folder another install put there in the meantime.
    if (auto moved = move_without_replacing(content_root, plugin_folder); !moved) {
      return plugin_fail(plugin_codes::kIo, fmt::format("could not move {} to {}: {}", content_root.string(),
                                                        plugin_folder.string(), moved.error().message()));
    }
    return {};
  }
  if (!plugin_folder.has_parent_path()) {
    return plugin_fail(plugin_codes::kIo, fmt::format("{} has no parent", plugin_folder.string()));
  }
  // The set-aside folder sits beside the plugin folder under a staging name, so the rename stays
  // within one directory.
  const fs::path set_aside = new_staging_path(plugin_folder.parent_path());
  if (auto error = rename_file(plugin_folder, set_aside); error) {
    return plugin_fail(plugin_codes::kIo, fmt::format("could not move the installed version {} out of the way: {}",
                                                      plugin_folder.string(), error.message()));
  }
  // If the move in fails, the old version is moved back and the error from the move in is the one
  // reported.
  if (auto moved = move_without_replacing(content_root, plugin_folder); !moved) {
    (void)move_without_replacing(set_aside, plugin_folder);
    return plugin_fail(plugin_codes::kIo,
                       fmt::format("could not install over {}: {}", plugin_folder.string(), moved.error().message()));
  }
  // The old version is deleted only once the new one is in place; a failed delete does not fail
  // the install.
  remove_quietly(set_aside);
  return {};
}

PluginResult<InstalledPluginInfo> install_plugin_files(const fs::path& plugins_folder, const fs::path& source) {
  // The manifest is read from the source itself, so an invalid source fails before anything on
  // disk changes.
  auto inspection = read_plugin_source(source);
  if (!inspection) return tl::unexpected(std::move(inspection.error()));
  auto values = read_manifest_values(inspection->manifest_text);
  if (!values) {
    return plugin_fail(plugin_codes::kInvalidManifest, fmt::format("{} is not JSON: {}", kManifestFileName, values.error()));
  }
  if (!values->id) {
    return plugin_fail(plugin_codes::kInvalidManifest, fmt::format("{} has no string \"id\"", kManifestFileName));
  }
  const std::string& id = *values->id;
  // The id becomes a folder name, so it is checked before joining: "my.plugin" passes, while
  // "My_Plugin" or "../x" are refused as unsafe.
  if (!is_usable_plugin_id(id)) {
    return plugin_fail(plugin_codes::kUnsafeId, fmt::format("\"{}\" is not a usable plugin id", id));
  }
  const fs::path plugin_folder = plugins_folder / id;
  auto existed = plugin_folder_exists(plugin_folder);
  if (!existed) return tl::unexpected(std::move(existed.error()));

  std::error_code error;
  fs::create_directories(plugins_folder, error);
  if (error) {
    return plugin_fail(plugin_codes::kIo, fmt::format("could not create {}: {}", plugins_folder.string(), error.message()));
  }
  const fs::path staging = new_staging_path(plugins_folder);
  // create_directory returns false without an error when the path already exists, so file_exists
  // is supplied to give the message a cause.
  if (!fs::create_directory(staging, error) || error) {
    if (!error) error = std::make_error_code(std::errc::file_exists);
    return plugin_fail(plugin_codes::kIo, fmt::format("could not create {}: {}", staging.string(), error.message()));
  }
  auto moved = stage_and_move(staging, plugin_folder, *existed, source, inspection->kind);
  // Whatever is left of the staging folder goes, after a success or not.
  remove_quietly(staging);
  if (!moved) return tl::unexpected(std::move(moved.error()));
  // The record is parsed from the installed folder, so it describes what actually landed on disk.
  return parse_plugin_manifest(plugin_folder);
}

PluginResult<void> remove_installed_plugin(const fs::path& plugins_folder, std::string_view id) {
  // The same id rule as install keeps the removal to one entry directly inside plugins_folder.
  if (!is_usable_plugin_id(id)) {
    return plugin_fail(plugin_codes::kUnsafeId, fmt::format("\"{}\" is not a usable plugin id", id));
  }
  const fs::path plugin_folder = plugins_folder / std::string(id);
  auto exists = plugin_folder_exists(plugin_folder);
  if (!exists) return tl::unexpected(std::move(exists.error()));
  if (!*exists) {
    return plugin_fail(plugin_codes::kNotInstalled, fmt::format("{} is not installed at {}", id, plugin_folder.string()));
  }
  std::error_code error;
  fs::remove_all(plugin_folder, error);
  if (error) {
    return plugin_fail(plugin_codes::kIo, fmt::format("could not remove {}: {}", plugin_folder.string(), error.message()));
  }
  return {};
}

}  // namespace brelto::plugins
