#pragma once
// A string-keyed map that keeps its entries in insertion order: a vector of
// (key, value) pairs with key look-up on top. Written in entry order; when
// read, a key given twice keeps its first place and takes the later value.
//
// Look-up is linear, which is the right trade for the few dozen entries these
// maps hold.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelto::json {

template <class T>
struct OrderedMap : std::vector<std::pair<std::string, T>> {
  using base = std::vector<std::pair<std::string, T>>;
  using base::base;
  using typename base::const_iterator;
  using typename base::iterator;

  iterator find(std::string_view key) {
    return std::find_if(this->begin(), this->end(), [key](const auto& entry) { return entry.first == key; });
  }
  const_iterator find(std::string_view key) const {
    return std::find_if(this->begin(), this->end(), [key](const auto& entry) { return entry.first == key; });
  }
  bool contains(std::string_view key) const { return find(key) != this->end(); }

  // The value under `key`, or null.
  T* get(std::string_view key) {
    auto it = find(key);
    return it == this->end() ? nullptr : &it->second;
  }
  const T* get(std::string_view key) const {
    auto it = find(key);
    return it == this->end() ? nullptr : &it->second;
  }

  // Replaces the value of an existing key in place, or appends a new entry.
  // Returns the entry and whether it is new.
  std::pair<iterator, bool> insert_or_assign(std::string key, T value) {
    auto it = find(key);
    if (it != this->end()) {
      it->second = std::move(value);
      return {it, false};
    }
    this->emplace_back(std::move(key), std::move(value));
    return {std::prev(this->end()), true};
  }
};

}  // namespace brelto::json
