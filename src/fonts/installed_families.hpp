#pragma once
// Whether a family of the fonts manifest is installed on the system, in
// which case the page uses the installed font and nothing is fetched.

#include <set>
#include <string>
#include <string_view>

#include "fonts/manifest_record.hpp"

namespace brelto::fonts {

// The first family whose id equals `family_id` exactly, with one of its
// local names, lower-cased, in `installed` (lower-cased family names).
bool family_installed_in(const FontsManifest& manifest, const std::set<std::string>& installed,
                         std::string_view family_id);

// The same over the built-in manifest and the system's fonts, which are
// listed once per process, at the first question about a manifest family.
bool is_font_family_installed(std::string_view family_id);

}  // namespace brelto::fonts
