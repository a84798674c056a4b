#pragma once
// Where update metadata is fetched from: the newest release of the
// releases repository that carries a metadata file, read through the REST
// API, with the owner's pages site as the fallback; every address on a
// mirrored host is tried through the download proxies first.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/update_sources.hpp"
#include "platform/web_url.hpp"

namespace brelto::app_updater {

// <api>/repos/<owner>/<repo>/releases?per_page=100; "Invalid releases API
// url: {}".
Result<platform::WebUrl> releases_api_url(const platform::UpdateSources& sources);

// https://<owner>.<pages domain>/<repo>/latest.json; "Invalid updater
// endpoint: {}".
Result<platform::WebUrl> pages_metadata_url(const platform::UpdateSources& sources);

// Both proxies, then the address itself, for an address on a mirrored
// host; the address alone otherwise.
std::vector<platform::WebUrl> mirror_candidate_urls(const platform::WebUrl& url,
                                                    const platform::UpdateSources& sources);

// The metadata endpoints to try, in order. Fails only when the fallback
// address itself is invalid.
Result<std::vector<platform::WebUrl>> resolve_update_endpoints(std::string_view app_version,
                                                               const platform::UpdateSources& sources);

}  // namespace brelto::app_updater
