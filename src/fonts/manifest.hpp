#pragma once
// The fonts manifest built into the app: every font file the page may ask
// for, with its size and digest, and the mirrors it can be fetched from.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "fonts/manifest_record.hpp"

namespace brelto::fonts {

// Parsed on first use, from any thread; stops the process when the built-in
// document does not parse (a defect of the build, not of any input).
const FontsManifest& fonts_manifest();

// Reads a manifest document.
Result<FontsManifest> parse_fonts_manifest(std::string_view text);

// The generated `fonts-manifest.json`, as built in.
std::string_view embedded_fonts_manifest();

// The mirror templates downloads use: the manifest's, unless a test build
// pointed them elsewhere.
std::vector<std::string> font_mirrors();
void override_font_mirrors(std::vector<std::string> mirrors);

// The first file of that family with that name, compared exactly.
const FontFile* find_font_file(const FontsManifest& manifest, std::string_view family_id, std::string_view file);

}  // namespace brelto::fonts
