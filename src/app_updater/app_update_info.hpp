/*
 * Declares the record the page receives about an available update. It also registers that record
 * with the JSON record templates, pairing each member with the key the page reads.
 */
#pragma once
// What the page is told about an available update.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "app_updater/update_metadata.hpp"
#include "json/record_fields.hpp"

namespace brelto::app_updater {

struct AppUpdateInfo {
  std::string current_version;
  std::string version;
  // Holds text already formatted for the page, not a date value. It stays unset when the update
  // carries no date.
  std::optional<std::string> date;
  std::optional<std::string> body;
};

AppUpdateInfo app_update_info(const AvailableUpdate& update);

}  // namespace brelto::app_updater

namespace brelto::json {
template <>
struct Record<app_updater::AppUpdateInfo> {
  static constexpr std::string_view name = "AppUpdateInfo";
  // These key names, including the camel-case "currentVersion", are what the page reads, so
  // renaming one changes what the page sees.
  static constexpr auto fields = std::tuple{field("currentVersion", &app_updater::AppUpdateInfo::current_version),
                                            field("version", &app_updater::AppUpdateInfo::version),
                                            field("date", &app_updater::AppUpdateInfo::date),
                                            field("body", &app_updater::AppUpdateInfo::body)};
};
}  // namespace brelto::json
