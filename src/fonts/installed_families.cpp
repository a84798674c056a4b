/*
 * Decides whether a manifest family is installed by matching its local names, lower-cased, against
 * the system's family set. That set is listed once per process and kept for the rest of the run.
 */
#include "fonts/installed_families.hpp"

#include "fonts/manifest.hpp"
#include "log/log.hpp"
#include "platform/system_fonts.hpp"
#include "text/unicode.hpp"

namespace brelto::fonts {
namespace {

const FontFamily* find_family(const FontsManifest& manifest, std::string_view family_id) {
  for (const auto& family : manifest.families) {
    if (family.id == family_id) return &family;
  }
  return nullptr;
}

const std::set<std::string>& system_families() {
  // A function-local static is initialized once, even under concurrent first calls. A failed
  // listing is kept as the empty set, so it is not retried in this process.
  static const std::set<std::string> families = [] {
    auto listed = platform::installed_font_families();
    if (!listed) {
      // No font list: every family counts as missing, so files are fetched.
      log::warn("brelto_lib::fonts", "the installed fonts could not be listed: {}", listed.error());
      return std::set<std::string>{};
    }
    return std::move(*listed);
  }();
  return families;
}

}  // namespace

bool family_installed_in(const FontsManifest& manifest, const std::set<std::string>& installed,
                         std::string_view family_id) {
  const FontFamily* family = find_family(manifest, family_id);
  if (family == nullptr) return false;
  for (const auto& name : family->local_names) {
    if (installed.count(text::unicode_lowercase(name)) != 0) return true;
  }
  return false;
}

bool is_font_family_installed(std::string_view family_id) {
  const auto& manifest = fonts_manifest();
  // Unknown ids return before system_families is called, so they never trigger the listing.
  if (find_family(manifest, family_id) == nullptr) return false;
  return family_installed_in(manifest, system_families(), family_id);
}

}  // namespace brelto::fonts
