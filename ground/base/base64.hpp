#pragma once
// Standard base64 (with padding), as the channel and stored records use it.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto {

std::string base64_encode(std::string_view bytes);
// None when the text is not padded standard base64.
std::optional<std::string> base64_decode(std::string_view text);

// The same strict reading (standard alphabet, canonical "=" padding, no
// white space, no unused bits in the last symbol), with the first fault
// described for the user: "Invalid symbol {byte}, offset {offset}.",
// "Invalid input length: {length}", "Invalid last symbol {byte}, offset
// {offset}." or "Invalid padding". Bytes are given as numbers.
Result<std::string> base64_decode_checked(std::string_view text);

}  // namespace brelto
