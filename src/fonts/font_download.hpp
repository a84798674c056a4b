#pragma once
// Fetching one font file of the manifest from its mirrors, checked against
// the manifest's size and digest before it is stored.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "fonts/verified_file.hpp"

namespace brelto::fonts {

inline constexpr std::chrono::seconds kFontRequestLimit{20};

// "{pkg}", "{version}" and "{path}" of the template replaced, in that order,
// each everywhere.
std::string font_mirror_url(std::string_view mirror, const FontFile& entry);

// The stored file's bytes when it is intact; otherwise the first mirror that
// delivers exactly the manifest's bytes, stored (through a `.part` file
// beside it) and returned. The error is the last mirror's failure, or
// "no mirror is configured". Calls for the same file take turns, in this
// process and across processes, and a call that waited finds the file
// already stored.
Result<std::string> download_font_file(const std::filesystem::path& folder, const FontFile& entry,
                                       const std::vector<std::string>& mirrors);

}  // namespace brelto::fonts
