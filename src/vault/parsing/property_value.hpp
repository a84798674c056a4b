#pragma once
// The value of a user's frontmatter key as metadata and entries hold it: a
// JSON value whose objects, at any depth, keep their keys in ascending byte
// order, so that a value is written and compared the same whatever order
// the note or the cache file gave its keys in.

#include <map>
#include <string>

#include "json/value.hpp"

namespace brelto::vault {

using PropertyValue = json::Value;

// User key -> value, keys ascending. A type of its own so that the entry
// codec can order the objects inside the values it reads (vault_entry.hpp).
struct PropertyMap : std::map<std::string, PropertyValue> {
  using map::map;
};

// Puts the keys of `value` and of every object inside it in ascending byte
// order; values and everything else stay as they are.
void sort_object_keys(PropertyValue& value);

}  // namespace brelto::vault
