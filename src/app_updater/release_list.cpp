/*
 * Reads the releases list as JSON records, then fills each release's published time from its text.
 * Any unreadable date fails the whole list. select_release_metadata_url compares those filled
 * times, so it expects parse_release_list's output.
 */
#include "app_updater/release_list.hpp"

#include "json/record.hpp"

namespace brelto::app_updater {

Result<std::vector<GitHubRelease>> parse_release_list(std::string_view body) {
  auto releases = json::read<std::vector<GitHubRelease>>(body);
  if (!releases) return fail(std::move(releases).error());
  for (auto& release : *releases) {
    auto published = parse_rfc3339(release.published_at);
    if (!published) return fail("invalid published_at date: " + release.published_at);
    release.published = *published;
  }
  return releases;
}

std::optional<platform::WebUrl> select_release_metadata_url(const std::vector<GitHubRelease>& releases) {
  const GitHubRelease* chosen = nullptr;
  std::optional<platform::WebUrl> chosen_url;
  for (const auto& release : releases) {
    if (release.draft) continue;
    const GitHubAsset* asset = nullptr;
    for (const auto& candidate : release.assets) {
      // The first matching asset in asset order wins. Neither file name is preferred over the
      // other.
      if (candidate.name == "latest.json" || candidate.name == "alpha-latest.json") {
        asset = &candidate;
        break;
      }
    }
    if (asset == nullptr) continue;
    auto url = platform::parse_web_url(asset->browser_download_url);
    // A release whose asset address is unreadable or not http is skipped, so an older release may
    // be chosen instead.
    if (!url || !url->is_http()) continue;
    // Ties go to the later entry.
    if (chosen == nullptr || !release.published.earlier_than(chosen->published)) {
      chosen = &release;
      chosen_url = std::move(*url);
    }
  }
  return chosen_url;
}

}  // namespace brelto::app_updater
