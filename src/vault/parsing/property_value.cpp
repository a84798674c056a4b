#include "vault/parsing/property_value.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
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
  for (auto& entry : entries) sort_object_keys(entry.second);
  const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (std::is_sorted(entries.begin(), entries.end(), by_key)) return;
  // The keys are const in place: the entries move to a new object in order.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return entries[a].first < entries[b].first; });
  PropertyValue::object_t sorted;
  sorted.reserve(entries.size());
  for (const std::size_t at : order) sorted.emplace_back(entries[at].first, std::move(entries[at].second));
  entries = std::move(sorted);
}

}  // namespace brelto::vault
