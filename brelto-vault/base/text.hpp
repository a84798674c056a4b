#pragma once
// Small text helpers shared by every module.

#include <string>
#include <string_view>

namespace brelto {

bool is_valid_utf8(std::string_view text);
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);
std::string ascii_lowercase(std::string_view text);
// Removes ASCII white space (space, tab, line feed, carriage return, form
// feed, vertical tab) from both ends.
std::string_view trim_ascii(std::string_view text);

}  // namespace brelto
