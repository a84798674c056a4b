#pragma once
// Unicode character work on UTF-8 text for the note parsers: decoding,
// white space, letters and digits, trimming, upper-casing.

#include <cstddef>
#include <string>
#include <string_view>

namespace brelto::vault::detail {

// The code point starting at `at`; an ill-formed sequence gives U+FFFD and
// a `length` of 1.
char32_t decode_utf8_at(std::string_view text, std::size_t at, std::size_t& length);
// The code point ending at `end`; `start` gets the offset where it begins.
char32_t decode_utf8_before(std::string_view text, std::size_t end, std::size_t& start);
void append_utf8(std::string& out, char32_t c);

// The White_Space property.
bool is_white_space(char32_t c);
// Alphabetic, or a number of any kind (Nd, Nl, No).
bool is_alphanumeric(char32_t c);

std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Full upper-case mapping, language-neutral ("ß" gives "SS").
std::string unicode_uppercase(std::string_view text);

}  // namespace brelto::vault::detail
