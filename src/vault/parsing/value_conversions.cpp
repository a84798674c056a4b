/*
 * Turns a parsed JSON frontmatter value into a flag, a note id or a text-or-list, giving unset for
 * absent values and a refusal for a type the key cannot take. Each refusal made by `refuse`
 * describes the offending value through `found_of` and names what was expected, so the error text
 * follows the JSON reader's invalid-type wording.
 */
#include "vault/parsing/value_conversions.hpp"

#include "json/detail/messages.hpp"
#include "text/unicode.hpp"

namespace brelto::vault {
namespace {

// Maps the JSON type onto the `Found` description used in the invalid-type message; a null, or any
// type not listed, is reported as unit.
json::Found found_of(const json::Value& value) {
  switch (value.type()) {
    case json::Value::value_t::boolean: return json::Found::boolean(value.get<bool>());
    case json::Value::value_t::number_integer: return json::Found::signed_integer(value.get<std::int64_t>());
    case json::Value::value_t::number_unsigned: return json::Found::unsigned_integer(value.get<std::uint64_t>());
    case json::Value::value_t::number_float: return json::Found::floating(value.get<double>());
    case json::Value::value_t::string: return json::Found::string(value.get_ref<const std::string&>());
    case json::Value::value_t::array: return json::Found::sequence();
    case json::Value::value_t::object: return json::Found::map();
    default: break;
  }
  return json::Found::unit();
}

tl::unexpected<std::string> refuse(const json::Value& value, std::string_view expected) {
  return fail(json::detail::invalid_type_message(found_of(value), json::Expected{expected}));
}

}  // namespace

Result<std::optional<bool>> flag_from_value(const json::Value& value) {
  switch (value.type()) {
    case json::Value::value_t::null: return std::optional<bool>{};
    case json::Value::value_t::boolean: return std::optional<bool>{value.get<bool>()};
    case json::Value::value_t::number_integer: return std::optional<bool>{value.get<std::int64_t>() != 0};
    case json::Value::value_t::number_unsigned: return std::optional<bool>{value.get<std::uint64_t>() != 0};
    case json::Value::value_t::string: {
      // The text is lower-cased before comparing, so "YES" and "True" give true, while "no", "" or
      // "2" give false rather than a refusal.
      const std::string lower = text::unicode_lowercase(value.get_ref<const std::string&>());
      return std::optional<bool>{lower == "1" || lower == "yes" || lower == "true"};
    }
    default: break;
  }
  // Reached by floats, lists and maps.
  return refuse(value, "a boolean or a string representing a boolean");
}

Result<std::optional<std::string>> note_id_from_value(const json::Value& value) {
  if (value.is_string()) {
    const std::string_view trimmed = text::trim_white_space(value.get_ref<const std::string&>());
    if (trimmed.empty()) return std::optional<std::string>{};
    return std::optional<std::string>{std::string(trimmed)};
  }
  if (value.is_array() || value.is_object()) return refuse(value, "a string note id");
  return std::optional<std::string>{};
}

Result<std::optional<StringOrList>> string_or_list_from_value(const json::Value& value) {
  if (value.is_null()) return std::optional<StringOrList>{};
  if (value.is_string()) return std::optional<StringOrList>{value.get<std::string>()};
  if (value.is_array()) {
    std::vector<std::string> items;
    items.reserve(value.size());
    for (const auto& item : value) {
      // Stops at the first item that is not a text; the size check below then turns a partly read
      // list such as ["a", 1] into the refusal, while an empty list matches and comes back as an
      // empty list.
      if (!item.is_string()) break;
      items.push_back(item.get<std::string>());
    }
    if (items.size() == value.size()) return std::optional<StringOrList>{std::move(items)};
  }
  return fail("data did not match any variant of untagged enum StringOrList");
}

}  // namespace brelto::vault
