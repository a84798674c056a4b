#pragma once
// Where the updater looks for releases and packages, and the key their
// signatures must verify with. The built-in values are the shipped ones;
// only test builds replace them (platform/test_knobs.hpp), so a test can
// point every address at a loopback server of its own.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace brelto::platform {

struct UpdateSources {
  // owner "/" repository of the releases repository.
  std::string releases_owner_repo;
  // The REST API's base address (scheme and host, no trailing "/").
  std::string api_base;
  // The pages site's base address; empty: https://<owner>.<pages domain>.
  std::string pages_base;
  std::string pages_domain;
  // Download-proxy prefixes, each ending in "/", tried in this order.
  std::vector<std::string> proxy_prefixes;
  // The hosts whose addresses go through the proxies first (web, API, raw
  // content), compared exactly.
  std::vector<std::string> mirrored_hosts;
  // A file whose presence means the app runs from a flatpak.
  std::string flatpak_info;
  // The minisign public key update packages must be signed with: the
  // base64 text of a public-key file.
  std::string public_key;
  // Limits of one package download.
  std::uint64_t max_package_bytes = 0;
  std::chrono::milliseconds package_timeout{0};
};

// The shipped values.
UpdateSources built_in_update_sources();

// The release-metadata address the app context names for the updater:
// https://github.com/<owner>/<repo>/releases/latest/download/latest.json.
std::string release_metadata_endpoint(const UpdateSources& sources);

// The values in use: the built-in ones unless a test build replaced them.
UpdateSources update_sources();
void replace_update_sources(UpdateSources sources);

}  // namespace brelto::platform
