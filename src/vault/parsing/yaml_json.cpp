#include "vault/parsing/yaml_json.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace brelto::vault {

nlohmann::json yaml_to_json(const YamlValue& value) {
  switch (value.kind()) {
    case YamlValue::Kind::null: break;
    case YamlValue::Kind::boolean: return value.as_bool();
    case YamlValue::Kind::integer: return value.as_integer();
    case YamlValue::Kind::floating: {
      const double number = value.as_float();
      if (!std::isfinite(number)) break;
      return number;
    }
    case YamlValue::Kind::text: return value.as_text();
    case YamlValue::Kind::list: {
      auto items = nlohmann::json::array();
      for (const auto& item : value.as_list()) items.push_back(yaml_to_json(item));
      return items;
    }
    case YamlValue::Kind::mapping: {
      auto entries = nlohmann::json::object();
      for (const auto& [key, item] : value.as_mapping()) entries[key] = yaml_to_json(item);
      return entries;
    }
  }
  return nullptr;
}

}  // namespace brelto::vault
