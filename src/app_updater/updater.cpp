/*
 * Builds an Updater from its endpoints and the configured minisign key. The check fetches each
 * endpoint's metadata in turn until one answers 2xx with a readable manifest, and that manifest's
 * offer decides the result. refuse_managed_install looks for the Flatpak marker file so an install
 * can be refused.
 */
#include "app_updater/updater.hpp"

#include <chrono>
#include <filesystem>

#include "app_updater/update_fetch.hpp"
#include "app_updater/update_log.hpp"
#include "log/log.hpp"

namespace brelto::app_updater {

namespace {

// 20 seconds, which fetch_document uses both as the connect limit and as the whole-request limit.
constexpr std::chrono::milliseconds kManifestRequestLimit{20000};
// At most 1 MiB (1048576 bytes) of metadata.
constexpr std::size_t kMaxManifestBytes = 1u << 20;

}  // namespace

std::string updater_user_agent() { return "brelto-updater/1.0"; }

Result<Updater> build_updater_with_endpoints(std::string_view current_version,
                                             std::vector<platform::WebUrl> endpoints,
                                             const platform::UpdateSources& sources) {
  if (endpoints.empty()) return fail("Failed to configure updater endpoints: the endpoint list is empty");
  for (const auto& endpoint : endpoints) {
    // Every endpoint is checked before the key is read, so an endpoint problem is reported even
    // when the key is bad too.
    if (!endpoint.is_http()) return fail("Failed to configure updater endpoints: not http or https: " + endpoint.href());
  }
  auto key = read_minisign_public_key(sources.public_key);
  if (!key) return fail("Failed to build updater: " + key.error());
  Updater updater;
  updater.endpoints = std::move(endpoints);
  updater.public_key = *key;
  updater.current_version = std::string(current_version);
  return updater;
}

Result<std::optional<AvailableUpdate>> check_updater(const Updater& updater) {
  std::string last_error;
  for (const auto& endpoint : updater.endpoints) {
    const std::string address = endpoint.href();
    auto fetched = fetch_document(address, updater_user_agent(), {{"Accept", "application/json"}},
                                  kManifestRequestLimit, kMaxManifestBytes);
    if (!fetched) {
      last_error = address + ": " + fetched.error().message;
    } else if (fetched->status < 200 || fetched->status > 299) {
      last_error = address + ": " + status_error_text(fetched->status, address);
    } else if (auto manifest = parse_update_manifest(fetched->body); !manifest) {
      last_error = address + ": " + manifest.error();
    } else {
      // The first readable manifest ends the loop. An invalid version or a missing package in it
      // fails the check without trying later endpoints.
      return update_offered_by(*manifest, updater.current_version);
    }
    log::debug(kUpdaterLogTarget, "update metadata from {} failed", address);
  }
  // Only the last endpoint's failure is quoted.
  return fail("no update endpoint gave readable update metadata (" + last_error + ")");
}

Status refuse_managed_install(const platform::UpdateSources& sources) {
  std::error_code error;
  // symlink_status counts a symlink at the path even when its target is missing. An error, such as
  // the path not existing, means not managed.
  const auto status = std::filesystem::symlink_status(sources.flatpak_info, error);
  // An empty path is never treated as present.
  if (!sources.flatpak_info.empty() && !error && std::filesystem::exists(status)) return fail("flatpak-managed");
  // A package identity exists only for packaged Windows apps.
  return {};
}

}  // namespace brelto::app_updater
