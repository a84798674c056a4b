#pragma once
// The releases list of the releases repository, as its REST API returns
// it, and the choice of the release whose metadata file the updater reads.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app_updater/update_time.hpp"
#include "base/result.hpp"
#include "json/record_fields.hpp"
#include "platform/web_url.hpp"

namespace brelto::app_updater {

struct GitHubAsset {
  std::string name;
  std::string browser_download_url;
};

struct GitHubRelease {
  bool draft = false;
  std::string published_at;
  std::vector<GitHubAsset> assets;
  // `published_at` read, once the list is.
  DateTime published{};
};

// A JSON array of releases, white space after it allowed. A release with a
// missing, repeated or mistyped field, or an unreadable date, makes the
// whole list unreadable.
Result<std::vector<GitHubRelease>> parse_release_list(std::string_view body);

// The metadata file ("latest.json" or "alpha-latest.json") of the newest
// non-draft release that carries one with a readable address; the later
// of two equally new releases.
std::optional<platform::WebUrl> select_release_metadata_url(const std::vector<GitHubRelease>& releases);

}  // namespace brelto::app_updater

namespace brelto::json {
template <>
struct Record<app_updater::GitHubAsset> {
  static constexpr std::string_view name = "GitHubAsset";
  static constexpr auto fields = std::tuple{field("name", &app_updater::GitHubAsset::name),
                                            field("browser_download_url", &app_updater::GitHubAsset::browser_download_url)};
};
template <>
struct Record<app_updater::GitHubRelease> {
  static constexpr std::string_view name = "GitHubRelease";
  static constexpr auto fields = std::tuple{field("draft", &app_updater::GitHubRelease::draft),
                                            field("published_at", &app_updater::GitHubRelease::published_at),
                                            field("assets", &app_updater::GitHubRelease::assets)};
};
}  // namespace brelto::json
