#pragma once
// How YAML would read a plain (unquoted) scalar: the texts the core schema
// turns into another type, and the ones that cannot stand bare at all.

#include <string_view>

namespace brelto::frontmatter::detail {

// The float syntax of the standard library: optional sign, digits with an
// optional point and exponent, or inf, infinity, nan in any letter case.
bool reads_as_float(std::string_view text);

// Null, boolean, integer or float by the YAML core schema, including the
// `0x`, `0o`, `0b`, `.inf` and `.nan` forms.
bool reads_as_non_text(std::string_view text);

// True when `text` (one line) cannot be written as a plain scalar in a block
// mapping value and read back unchanged: empty, white space at either end,
// an indicator character first, or a character YAML does not allow raw.
bool unsafe_as_plain(std::string_view text);

// A character that YAML refuses raw or reads as a line break (C0 controls
// other than tab and LF, CR, DEL, C1 controls, U+2028, U+2029, U+FEFF,
// U+FFFE, U+FFFF).
bool needs_escape(char32_t c);

// True when some character of `text` needs_escape (or is a line feed, when
// `line_feed_counts`). Bytes that are not UTF-8 count as needing none.
bool contains_escape_needing(std::string_view text, bool line_feed_counts);

}  // namespace brelto::frontmatter::detail
