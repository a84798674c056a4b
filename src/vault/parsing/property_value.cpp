/*
 * Recursively reorders object keys in place, in ascending order, so a property value serialises
 * and compares the same whatever order its keys arrived in.
 */
#include "vault/parsing/property_value.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace brelto::vault {

void sort_object_keys(PropertyValue& value) {
  if (value.is_array()) {
    for (auto& item : value) sort_object_keys(item);
    return;
  }
  if (!value.is_object()) return;
  auto& entries = value.get_ref<PropertyValue::object_t&>();
  // Children are sorted first, then this level.
  for (auto& entry : entries) sort_object_keys(entry.second);
  const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  // An already sorted object returns early, without a rebuild.
  if (std::is_sorted(entries.begin(), entries.end(), by_key)) return;
  // The keys are const in place: the entries move to a new object in order.
  std::vector<PropertyValue::object_t::iterator> order;
  order.reserve(entries.size());
  for (auto it = entries.begin(); it != entries.end(); ++it) order.push_back(it);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a->first < b->first; });
  PropertyValue::object_t sorted;
  sorted.reserve(entries.size());
  for (const auto& entry : order) sorted.emplace_back(entry->first, std::move(entry->second));
  // The rebuilt object replaces the old one; the moved-from entries are discarded with it.
  entries = std::move(sorted);
}

}  // namespace brelto::vault
