#pragma once
// The core-schema resolution of one plain YAML scalar.

#include <string_view>

#include "vault/parsing/yaml_value.hpp"

namespace brelto::vault::detail {

// Null (`~`, `null`, `Null`, `NULL`, empty), a boolean (`true`, `True`,
// `TRUE`, `false`, `False`, `FALSE`), an integer (decimal with an optional
// sign, `0o` octal, `0x` hexadecimal), a float (decimal with a point or an
// exponent, `.inf`, `-.inf`, `.nan` in their three spellings), else the text
// itself. An integer beyond the signed 64-bit range becomes the nearest
// float.
YamlValue resolve_plain_scalar(std::string_view text);

}  // namespace brelto::vault::detail
