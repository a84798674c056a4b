#pragma once
// What hand-written frontmatter values mean for the keys of three kinds: a
// flag, a note identifier, and a text-or-list. A refusal is the JSON
// reader's error text and fails the whole frontmatter record it stands in.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "json/value.hpp"

namespace brelto::vault {

// One text, or a list of texts.
using StringOrList = std::variant<std::string, std::vector<std::string>>;

// Null: unset. A boolean as it is; an integer: true unless zero; a text,
// lower-cased: true for "1", "yes" and "true", false for any other. A
// float, list or map is refused ("invalid type: ..., expected a boolean or a
// string representing a boolean").
Result<std::optional<bool>> flag_from_value(const json::Value& value);

// A text, trimmed; unset when that leaves nothing. Null, booleans and
// numbers give unset; a list or map is refused ("..., expected a string note
// id").
Result<std::optional<std::string>> note_id_from_value(const json::Value& value);

// Null: unset; a text; a list of texts (the empty list too). Anything else
// is refused with "data did not match any variant of untagged enum
// StringOrList".
Result<std::optional<StringOrList>> string_or_list_from_value(const json::Value& value);

}  // namespace brelto::vault
