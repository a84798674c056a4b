#pragma once
// Bytes as UTF-8 text, each ill-formed sequence (the longest prefix of a
// valid sequence, or else one byte) replaced by U+FFFD.

#include <string>
#include <string_view>

namespace brelto::vault {

std::string utf8_lossy(std::string_view bytes);

}  // namespace brelto::vault
