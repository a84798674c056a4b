#pragma once
// The texts of every error the codec reports. Built only on the failure path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/codec.hpp"

namespace brelto::json::detail {

// Malformed text.
enum class Syntax : std::uint8_t {
  eof_value,
  eof_list,
  eof_object,
  eof_string,
  expected_colon,
  expected_list_comma_or_end,
  expected_object_comma_or_end,
  expected_ident,
  expected_value,
  key_must_be_a_string,
  trailing_comma,
  trailing_characters,
  invalid_escape,
  invalid_number,
  number_out_of_range,
  control_character,
  invalid_unicode_code_point,
  lone_leading_surrogate,
  unexpected_end_of_hex_escape,
  recursion_limit_exceeded,
};

std::string_view syntax_text(Syntax code);

// "integer `5`", "string \"a\"", "unit value", ...
std::string describe(const Found& found);

std::string invalid_type_message(const Found& found, Expected expected);
std::string invalid_value_message(const Found& found, Expected expected);
std::string invalid_length_message(std::size_t length, std::string_view expected);
// "invalid length 2, expected struct X with 4 elements"
std::string record_length_message(std::size_t length, std::string_view record, std::size_t fields);
std::string missing_field_message(std::string_view field);
std::string duplicate_field_message(std::string_view field);
std::string unknown_variant_message(std::string_view variant, const std::string_view* names, std::size_t count);

// `message` + " at line L column C".
std::string with_position(std::string message, std::size_t line, std::size_t column);

}  // namespace brelto::json::detail
