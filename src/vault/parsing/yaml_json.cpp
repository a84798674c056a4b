/*
 * Converts a parsed YAML tree to a JSON value recursively, with one case per YAML kind. Null
 * values and non-finite floats, which a JSON number cannot hold, both leave the switch and become
 * the JSON null at the end.
 */
#include "vault/parsing/yaml_json.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelto::vault {

json::Value yaml_to_json(const YamlValue& value) {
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
      auto items = json::Value::array();
      for (const auto& item : value.as_list()) items.push_back(yaml_to_json(item));
      return items;
    }
    case YamlValue::Kind::mapping: {
      // The mapping's keys are unique; the object takes them in byte order
      // (std::string's <), not in the note's.
      std::vector<const YamlValue::Mapping::value_type*> sorted;
      // The entries' addresses are sorted, so only pointers move and not keys or subtrees; keys
      // "b", "B", "a" come out as "B", "a", "b", because upper-case letters sort before lower-case
      // ones in byte order.
      sorted.reserve(value.as_mapping().size());
      for (const auto& entry : value.as_mapping()) sorted.push_back(&entry);
      std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
      auto entries = json::Value::object();
      auto& object = entries.get_ref<json::Value::object_t&>();
      object.reserve(sorted.size());
      for (const auto* entry : sorted) object.emplace_back(entry->first, yaml_to_json(entry->second));
      return entries;
    }
  }
  return nullptr;
}

}  // namespace brelto::vault
