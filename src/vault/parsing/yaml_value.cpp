/*
 * Looks up a mapping key by a linear scan in document order, returning the first match or null.
 */
#include "vault/parsing/yaml_value.hpp"

namespace brelto::vault {

const YamlValue* YamlValue::find(std::string_view key) const {
  const auto* entries = std::get_if<Mapping>(&value_);
  if (entries == nullptr) return nullptr;
  for (const auto& [name, value] : *entries) {
    if (name == key) return &value;
  }
  return nullptr;
}

}  // namespace brelto::vault
