#pragma once
// Unicode character work on UTF-8 text: the White_Space property and
// trimming by it, letters and digits, language-neutral case mapping.

#include <cstddef>
#include <string>
#include <string_view>

namespace brelto::text {

// The White_Space property (tab to carriage return, space, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);
// Alphabetic, or a number of any kind (Nd, Nl, No).
bool is_alphanumeric(char32_t c);

// The byte length of the White_Space character that starts at `at`; 0 when
// the character there is not white space or its bytes are ill-formed.
std::size_t white_space_length_at(std::string_view text, std::size_t at);

// `text` without leading and trailing White_Space characters. Bytes that do
// not form a well-formed sequence are never white space.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Full lower-case mapping, language-neutral; ASCII text takes a fast path.
std::string unicode_lowercase(std::string_view text);
// Full upper-case mapping, language-neutral ("ß" gives "SS").
std::string unicode_uppercase(std::string_view text);

}  // namespace brelto::text
