#pragma once
// Full Unicode lower-casing of UTF-8 text (language-neutral rules).

#include <string>
#include <string_view>

namespace brelto::vault {

std::string unicode_lowercase(std::string_view text);

}  // namespace brelto::vault
