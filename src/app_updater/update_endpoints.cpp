/*
 * Works out the metadata addresses the updater tries, in order. It builds the releases API address
 * and fetches it through each mirror candidate until one returns a readable list. It then picks
 * the chosen release's metadata file. Any failure on that path switches to the pages address. The
 * chosen address is expanded by mirror_candidate_urls into proxied forms ahead of the direct one.
 */
#include "app_updater/update_endpoints.hpp"

#include <chrono>

#include "app_updater/release_list.hpp"
#include "app_updater/update_fetch.hpp"
#include "app_updater/update_log.hpp"
#include "log/log.hpp"

namespace brelto::app_updater {

namespace {

constexpr std::chrono::milliseconds kMetadataRequestLimit{5000};
// One page of at most 100 releases.
constexpr std::size_t kMaxReleaseListBytes = 16u << 20;

struct OwnerRepo {
  std::string owner;
  std::string repo;
};

OwnerRepo split_owner_repo(const std::string& text) {
  const auto slash = text.find('/');
  // Only the first slash splits: "a/b/c" gives owner "a" and repo "b/c". With no slash the whole
  // text is the owner and the repo is empty.
  if (slash == std::string::npos) return {text, ""};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

}  // namespace

Result<platform::WebUrl> releases_api_url(const platform::UpdateSources& sources) {
  const std::string text = sources.api_base + "/repos/" + sources.releases_owner_repo + "/releases?per_page=100";
  auto url = platform::parse_web_url(text);
  // The error is "not http" when the text parsed but is not http, otherwise the parser's own
  // message.
  if (!url || !url->is_http()) return fail("Invalid releases API url: " + (url ? std::string("not http") : url.error()));
  return url;
}

Result<platform::WebUrl> pages_metadata_url(const platform::UpdateSources& sources) {
  const auto [owner, repo] = split_owner_repo(sources.releases_owner_repo);
  const std::string base =
      sources.pages_base.empty() ? "https://" + owner + "." + sources.pages_domain : sources.pages_base;
  auto url = platform::parse_web_url(base + "/" + repo + "/latest.json");
  if (!url || !url->is_http()) return fail("Invalid updater endpoint: " + (url ? std::string("not http") : url.error()));
  return url;
}

std::vector<platform::WebUrl> mirror_candidate_urls(const platform::WebUrl& url,
                                                    const platform::UpdateSources& sources) {
  std::vector<platform::WebUrl> candidates;
  bool mirrored = false;
  // The host must match a mirrored host exactly. An address with an empty host is never mirrored.
  for (const auto& host : sources.mirrored_hosts) mirrored = mirrored || (!url.host.empty() && url.host == host);
  if (mirrored) {
    for (const auto& prefix : sources.proxy_prefixes) {
      // Each prefix is joined to the full address text. A result that is unreadable or not http is
      // skipped. The direct address is always appended last, so at least one candidate comes back.
      if (auto proxied = platform::parse_web_url(prefix + url.href()); proxied && proxied->is_http()) {
        candidates.push_back(std::move(*proxied));
      }
    }
  }
  candidates.push_back(url);
  return candidates;
}

Result<std::vector<platform::WebUrl>> resolve_update_endpoints(std::string_view app_version,
                                                               const platform::UpdateSources& sources) {
  const std::string user_agent = "brelto/" + std::string(app_version);

  auto from_releases = [&]() -> Result<platform::WebUrl> {
    auto api = releases_api_url(sources);
    if (!api) return fail(std::move(api).error());
    std::optional<std::string> last_error;
    std::optional<std::vector<GitHubRelease>> releases;
    // Candidates are tried in order, and the first readable list ends the loop. Each failure is
    // logged at debug level, and only the last failure's text is kept.
    for (const auto& candidate : mirror_candidate_urls(*api, sources)) {
      const std::string address = candidate.href();
      std::string error;
      auto fetched = fetch_document(address, user_agent, {{"Accept", "application/vnd.github+json"}},
                                    kMetadataRequestLimit, kMaxReleaseListBytes);
      // Request failures are reported as fetch failures and other fetch failures as parse
      // failures. 4xx and 5xx statuses are request failures, while other statuses outside 2xx,
      // such as 3xx, count as unreadable.
      if (!fetched && fetched.error().kind == FetchFailure::Request) {
        error = "Failed to fetch GitHub releases: " + fetched.error().message;
      } else if (!fetched) {
        error = "Failed to parse GitHub releases: " + fetched.error().message;
      } else if (fetched->status >= 400 && fetched->status <= 599) {
        error = "GitHub releases request failed: " + status_error_text(fetched->status, address);
      } else if (fetched->status < 200 || fetched->status > 299) {
        error = "Failed to parse GitHub releases: " + status_error_text(fetched->status, address);
      } else if (auto parsed = parse_release_list(fetched->body); !parsed) {
        error = "Failed to parse GitHub releases: " + parsed.error();
      } else {
        releases = std::move(*parsed);
        break;
      }
      log::debug(kUpdaterLogTarget, "releases API via {} failed: {}", address, error);
      last_error = std::move(error);
    }
    if (!releases) return fail(last_error.value_or("no releases API endpoint was reachable"));
    auto selected = select_release_metadata_url(*releases);
    if (!selected) return fail("No published release carries update metadata (latest.json)");
    return std::move(*selected);
  };

  auto selected = from_releases();
  // Success still returns the mirror candidates of the chosen metadata address, proxies first.
  if (selected) return mirror_candidate_urls(*selected, sources);

  // Any failure on the releases path, including no release carrying metadata, falls back to the
  // pages address. Only an invalid pages address fails the call, and the releases error is then
  // dropped.
  auto fallback = pages_metadata_url(sources);
  if (!fallback) return fail(std::move(fallback).error());
  log::debug(kUpdaterLogTarget, "update metadata: {}; falling back to {}", selected.error(), fallback->href());
  return mirror_candidate_urls(*fallback, sources);
}

}  // namespace brelto::app_updater
