#pragma once
// Text work of the keyword search on UTF-8: the Unicode White_Space set,
// splitting at it, character counts and character boundaries. Offsets are
// byte offsets.

#include <cstddef>
#include <string_view>
#include <vector>

namespace brelto::search {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000.
bool is_search_white_space(char32_t c);

// The non-empty pieces between runs of white space, in order.
std::vector<std::string_view> split_white_space(std::string_view text);

// Whether one of the white-space-separated pieces of `text` is exactly
// `word` (which holds no white space).
bool has_white_space_piece(std::string_view text, std::string_view word);

// Characters (scalar values) of valid UTF-8: the bytes that do not continue
// a sequence.
std::size_t char_count(std::string_view text);

bool is_char_boundary(std::string_view text, std::size_t at);
// `at` (at most the length) moved back to the first byte of the character
// it falls into.
std::size_t floor_char_boundary(std::string_view text, std::size_t at);

// The byte length of the UTF-8 sequence that starts with `lead` (1 for
// bytes that cannot start one).
std::size_t utf8_sequence_length(unsigned char lead);

}  // namespace brelto::search
