#pragma once
// A YAML value as the JSON value the rest of the application handles
// frontmatter values in.

#include "json/value.hpp"
#include "vault/parsing/yaml_value.hpp"

namespace brelto::vault {

// Texts, integers (sign kept), booleans, null and lists carry over; a float
// becomes a number, or null when it is infinite or not a number; a mapping
// becomes an object (keys in ascending byte order).
json::Value yaml_to_json(const YamlValue& value);

}  // namespace brelto::vault
