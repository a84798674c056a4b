#pragma once
// Downloading, saving, reading back and installing an update package.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app_updater/app_update_state.hpp"
#include "app_updater/updater.hpp"
#include "base/result.hpp"
#include "platform/host.hpp"
#include "platform/update_sources.hpp"
#include "platform/web_url.hpp"

namespace brelto::app_updater {

// The package's file name: the last segment of the address's path as it is
// written (escapes kept), or "update.bin" when that is empty, "." or
// "..", or holds a control character or one of \ / : * ? " < > |.
std::string update_package_file_name(const platform::WebUrl& url);

// A Content-Length value: unsigned decimal, a leading "+" allowed.
std::optional<std::uint64_t> content_length_value(std::string_view text);

// Takes one progress message (a JSON text); a failure to deliver is ignored.
using ProgressSink = std::function<void(std::string_view message_json)>;

// Tries the package's candidates in order until one delivers bytes whose
// signature verifies with the updater's key; sends Started and Progress
// for each attempt. "Failed to download the update from every source ({})".
Result<std::string> download_verified_package(const AvailableUpdate& update, const Updater& updater,
                                              const platform::UpdateSources& sources, const ProgressSink& progress);

// Replaces the folder `updates` of the cache folder with one holding the
// package, confirms its size on disk and describes the held update.
Result<DownloadedUpdate> save_verified_package(const AvailableUpdate& update, std::string_view bytes,
                                               const std::optional<std::filesystem::path>& cache_dir);

// The whole saved package, refused when its size or its bytes are no
// longer what was verified.
Result<std::string> read_downloaded_update(const std::filesystem::path& path, std::uint64_t size,
                                           std::string_view sha256);

// Hands the package to the host's installer in the updater's install mode.
Status install_update_package(platform::AppHandle& app, const DownloadedUpdate& update, std::string_view bytes);

// Serialises saving with storing, so two downloads never leave the held
// update naming a file the other deleted.
std::mutex& update_save_mutex();

}  // namespace brelto::app_updater
