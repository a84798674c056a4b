#pragma once
// The update metadata document behind an endpoint ("latest.json"):
//   {"version":"1.2.1","notes":"…","pub_date":"2025-06-01T08:30:00Z",
//    "platforms":{"linux-x86_64":{"signature":"<base64 .minisig>","url":"https://…"}}}
// and what a check makes of it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "app_updater/update_time.hpp"
#include "base/result.hpp"
#include "json/record_fields.hpp"
#include "platform/web_url.hpp"

namespace brelto::app_updater {

struct PlatformPackage {
  std::string signature;
  std::string url;
};

struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, PlatformPackage> platforms;
};

// The platform key of packages this build installs ("linux-x86_64").
std::string_view update_target();

// A metadata document: one object, white space after it allowed; a
// `pub_date` that is not an RFC 3339 date-time makes it unreadable.
Result<UpdateManifest> parse_update_manifest(std::string_view body);

// An update the check found: newer than the running version, with the
// package of this platform.
struct AvailableUpdate {
  std::string current_version;
  std::string version;
  std::optional<DateTime> date;
  std::optional<std::string> body;
  platform::WebUrl download_url;
  std::string signature;
};

// What the manifest offers the running version: none unless its version
// is newer (never a downgrade, whatever a stale or forged file says).
Result<std::optional<AvailableUpdate>> update_offered_by(const UpdateManifest& manifest,
                                                         std::string_view current_version);

}  // namespace brelto::app_updater

namespace brelto::json {
template <>
struct Record<app_updater::PlatformPackage> {
  static constexpr std::string_view name = "PlatformPackage";
  static constexpr auto fields = std::tuple{field("signature", &app_updater::PlatformPackage::signature),
                                            field("url", &app_updater::PlatformPackage::url)};
};
template <>
struct Record<app_updater::UpdateManifest> {
  static constexpr std::string_view name = "UpdateManifest";
  static constexpr auto fields = std::tuple{field("version", &app_updater::UpdateManifest::version),
                                            field("notes", &app_updater::UpdateManifest::notes).defaulted(),
                                            field("pub_date", &app_updater::UpdateManifest::pub_date).defaulted(),
                                            field("platforms", &app_updater::UpdateManifest::platforms)};
};
}  // namespace brelto::json
