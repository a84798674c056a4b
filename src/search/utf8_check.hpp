#pragma once
// Strict UTF-8 validation for the bodies the search streams from the index
// file: sixteen bytes per step with SSSE3 when the processor has it, byte by
// byte otherwise.

#include <string_view>

namespace brelto::search {

// The well-formed sequences of the Unicode standard only: no overlong
// forms, no surrogates, nothing past U+10FFFF, nothing cut short.
bool is_utf8(std::string_view bytes);

// The byte-by-byte check (also the reference of the vector one).
bool is_utf8_scalar(std::string_view bytes);

}  // namespace brelto::search
