// What the updater reads from the network: the releases list, the update
// metadata document and the signature it carries. The first byte picks the
// reader; the rest is the document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app_updater/app_update_info.hpp"
#include "app_updater/minisign.hpp"
#include "app_updater/release_list.hpp"
#include "app_updater/update_metadata.hpp"
#include "app_updater/update_package.hpp"
#include "app_updater/update_time.hpp"
#include "platform/update_sources.hpp"
#include "support/fuzz_support.hpp"

namespace app_updater = brelto::app_updater;

namespace {

// When a metadata URL is chosen, it must be http(s), every release's published_at must parse as
// RFC 3339, and the list must hold a release that could have supplied the URL. A list that fails
// to parse, or from which no URL is chosen, checks nothing.
void read_release_list(std::string_view text) {
  auto releases = app_updater::parse_release_list(text);
  if (!releases) return;
  if (auto url = app_updater::select_release_metadata_url(*releases)) {
    BRELTO_FUZZ_CHECK(url->is_http());
    bool from_list = false;
    for (const auto& release : *releases) {
      BRELTO_FUZZ_CHECK(app_updater::parse_rfc3339(release.published_at).has_value());
      for (const auto& asset : release.assets) {
        // Accumulates over all releases. It is set only by a non-draft release carrying an asset
        // named latest.json or alpha-latest.json.
        from_list = from_list || (!release.draft && (asset.name == "latest.json" || asset.name == "alpha-latest.json"));
      }
    }
    // A URL selected without any such asset would mean select_release_metadata_url made it up.
    BRELTO_FUZZ_CHECK(from_list);
  }
}

// Asks whether the manifest offers an update over the fixed running version "0.2.2-1491". The
// result is an optional of an optional: an empty outer value or an empty inner value both stop
// here.
void read_manifest(std::string_view text) {
  auto manifest = app_updater::parse_update_manifest(text);
  if (!manifest) return;
  auto offered = app_updater::update_offered_by(*manifest, "0.2.2-1491");
  if (!offered || !*offered) return;
  const auto& update = **offered;
  BRELTO_FUZZ_CHECK(update.download_url.is_http());
  const std::string name = app_updater::update_package_file_name(update.download_url);
  // The package file name comes from the download URL and becomes one folder entry. So it must not
  // be empty, a dot name, or contain a slash.
  BRELTO_FUZZ_CHECK(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos);
  (void)app_updater::app_update_info(update);
}

// The built-in public key is parsed once per process. The input is taken as a signature over the
// fixed message "package" and must never verify; then the same text is read as a public key.
void read_signature(std::string_view text) {
  static const auto key =
      app_updater::read_minisign_public_key(brelto::platform::built_in_update_sources().public_key);
  BRELTO_FUZZ_CHECK(key.has_value());
  // No key of ours signed anything the fuzzer can make.
  BRELTO_FUZZ_CHECK(!app_updater::verify_minisign("package", text, *key).has_value());
  (void)app_updater::read_minisign_public_key(text);
}

}  // namespace

// With no bytes there is no selector byte, so nothing runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = brelto::fuzz::as_text(data + 1, size - 1);
  // The first byte modulo 3 picks the reader; the rest of the input is the document.
  switch (data[0] % 3) {
    case 0:
      read_release_list(text);
      break;
    case 1:
      read_manifest(text);
      break;
    default:
      read_signature(text);
      break;
  }
  return 0;
}
