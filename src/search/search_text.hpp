#pragma once
// Text work of the keyword search on UTF-8: splitting at White_Space (the
// set of text/unicode.hpp), character counts and character boundaries.
// Offsets are byte offsets.

#include <cstddef>
#include <string_view>
#include <vector>

namespace brelto::search {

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

}  // namespace brelto::search
