#pragma once
// Small text helpers shared by every module.

#include <string>
#include <string_view>

namespace brelto {

bool is_valid_utf8(std::string_view text);
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);

// '0' to '9' and nothing else.
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
std::string ascii_lowercase(std::string_view text);
// Removes ASCII white space (space, tab, line feed, carriage return, form
// feed, vertical tab) from both ends.
std::string_view trim_ascii(std::string_view text);

// The mark put where a text was cut short: "… [cut N bytes]".
std::string cut_marker(std::size_t cut_bytes);
// `text` when it has at most `limit` bytes; otherwise as much of its start
// as fits in `limit` without splitting a UTF-8 character, then cut_marker()
// with the number of bytes left out.
std::string cut_text(std::string_view text, std::size_t limit);

}  // namespace brelto
