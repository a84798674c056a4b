#pragma once
// Standard base64 (with padding), as the channel and stored records use it.

#include <optional>
#include <string>
#include <string_view>

namespace brelto {

std::string base64_encode(std::string_view bytes);
// None when the text is not padded standard base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace brelto
