/*
 * Reads the update metadata document into an UpdateManifest and decides what it offers.
 * parse_update_manifest checks the JSON and the pub_date; update_offered_by then compares versions
 * and picks this build's package by the key update_target returns. Problems come back as failure
 * texts; only a version that is not newer gives an empty offer.
 */
#include "app_updater/update_metadata.hpp"

#include "json/record.hpp"
#include "platform/semantic_version.hpp"

namespace brelto::app_updater {

// Chosen at compile time: Windows builds always report x86_64, and every other build that is not
// aarch64 reports linux-x86_64.
std::string_view update_target() {
#if defined(_WIN32)
  return "windows-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-x86_64";
#endif
}

Result<UpdateManifest> parse_update_manifest(std::string_view body) {
  auto manifest = json::read<UpdateManifest>(body);
  if (!manifest) return fail(std::move(manifest).error());
  // The date is only validated here; the manifest keeps the text, and update_offered_by parses it
  // again.
  if (manifest->pub_date && !parse_rfc3339(*manifest->pub_date)) {
    return fail("invalid pub_date date: " + *manifest->pub_date);
  }
  return manifest;
}

Result<std::optional<AvailableUpdate>> update_offered_by(const UpdateManifest& manifest,
                                                         std::string_view current_version) {
  auto offered = platform::parse_semantic_version(manifest.version);
  if (!offered) return fail("the update metadata names an invalid version: " + manifest.version);
  auto running = platform::parse_semantic_version(current_version);
  if (!running) return fail("the running version is not a semantic version: " + std::string(current_version));
  // An equal version also gives no update. This return comes before the platform lookup, so a
  // manifest without this build's package is not an error when nothing is newer.
  if (*offered <= *running) return std::optional<AvailableUpdate>();

  auto package = manifest.platforms.find(std::string(update_target()));
  if (package == manifest.platforms.end()) {
    return fail("the update metadata has no package for " + std::string(update_target()));
  }
  auto url = platform::parse_web_url(package->second.url);
  // An address that parses but is not http or https is refused just like an unparsable one.
  if (!url || !url->is_http()) return fail("the update metadata's package address is invalid: " + package->second.url);

  AvailableUpdate update;
  update.current_version = std::string(current_version);
  update.version = manifest.version;
  // pub_date was validated by parse_update_manifest, so this parse succeeds for any manifest that
  // came through it.
  if (manifest.pub_date) update.date = parse_rfc3339(*manifest.pub_date);
  update.body = manifest.notes;
  update.download_url = std::move(*url);
  update.signature = package->second.signature;
  return std::optional<AvailableUpdate>(std::move(update));
}

}  // namespace brelto::app_updater
