/*
 * Keeps one process-wide set of updater sources, filled with the built-in values on first use.
 * Callers read it through update_sources, which returns a copy taken under a mutex, and test
 * builds swap the whole set through replace_update_sources under the same mutex. A reader
 * therefore sees either the old set or the new one, never a mix of both.
 */
#include "platform/update_sources.hpp"

#include <mutex>
#include <string_view>
#include <utility>

namespace brelto::platform {

namespace {

// The owner/repository text comes from a build-time macro, and a value with no "/" or with "/"
// first stops the build here.
constexpr std::string_view kOwnerRepo = BRELTO_RELEASES_OWNER_REPO;
static_assert(kOwnerRepo.find('/') != std::string_view::npos && kOwnerRepo.find('/') != 0,
              "RELEASES_OWNER_REPO must be owner/repo");

// Both statics are function-local, so they are built on first call no matter in what order the
// program's files are initialised.
std::mutex& sources_mutex() {
  static std::mutex mutex;
  return mutex;
}

UpdateSources& current_sources() {
  static UpdateSources sources = built_in_update_sources();
  return sources;
}

}  // namespace

UpdateSources built_in_update_sources() {
  UpdateSources sources;
  sources.releases_owner_repo = std::string(kOwnerRepo);
  sources.api_base = "https://api.github.com";
  sources.pages_domain = "github.io";
  sources.proxy_prefixes = {"https://ghfast.top/", "https://gh-proxy.com/"};
  sources.mirrored_hosts = {"github.com", "api.github.com", "raw.githubusercontent.com"};
  sources.flatpak_info = "/.flatpak-info";
  sources.public_key = BRELTO_UPDATER_PUBKEY;
  // 512 shifted left by 20 is 512 × 1,048,576 bytes, that is 512 MiB.
  sources.max_package_bytes = 512ull << 20;
  sources.package_timeout = std::chrono::minutes(30);
  return sources;
}

// Only releases_owner_repo is used here; the API base, the pages settings and the proxies play no
// part in this address.
std::string release_metadata_endpoint(const UpdateSources& sources) {
  return "https://github.com/" + sources.releases_owner_repo + "/releases/latest/download/latest.json";
}

// The copy is returned by value, so the caller keeps a consistent snapshot after the lock is
// released, even if a replacement follows.
UpdateSources update_sources() {
  std::lock_guard lock(sources_mutex());
  return current_sources();
}

void replace_update_sources(UpdateSources sources) {
  std::lock_guard lock(sources_mutex());
  current_sources() = std::move(sources);
}

}  // namespace brelto::platform
