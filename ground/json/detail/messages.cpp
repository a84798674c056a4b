#include "json/detail/messages.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>  // format_to into a string

#include "json/detail/number_format.hpp"
#include "text/utf8.hpp"

namespace brelto::json::detail {

namespace {

// An inclusive span of code points. The table below is sorted by first and its spans do not
// overlap, which shown_escaped depends on.
struct Range {
  std::uint32_t first;
  std::uint32_t last;
};

// Code points a quoted string in a message shows as \u{..}: controls, format
// characters, separators other than the plain space, surrogates, private
// use, and the common combining marks (which would otherwise attach to the
// quote before them).
constexpr Range kShownEscaped[] = {
    {0x0000, 0x001F}, {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0300, 0x036F},   {0x0483, 0x0489},
    {0x0591, 0x05BD}, {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x1680, 0x1680}, {0x180E, 0x180E},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x2000, 0x200F},
    {0x2028, 0x202F}, {0x205F, 0x206F},   {0x20D0, 0x20FF},   {0x3000, 0x3000},   {0xD800, 0xDFFF},
    {0xE000, 0xF8FF}, {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF}, {0xF0000, 0x10FFFF},
};

// upper_bound finds the first span starting above code_point, so only the span just before it can
// contain it. For 0x0301 that span is {0x0300, 0x036F}, and 0x0301 <= 0x036F gives true.
bool shown_escaped(std::uint32_t code_point) {
  auto it = std::upper_bound(std::begin(kShownEscaped), std::end(kShownEscaped), code_point,
                             [](std::uint32_t cp, const Range& r) { return cp < r.first; });
  return it != std::begin(kShownEscaped) && code_point <= std::prev(it)->last;
}

// Assembles a code point from a sequence that utf8_sequence_length has already sized. The lead
// byte contributes 5, 4 or 3 payload bits by length and each continuation byte six: C3 A9 gives
// (0x03 << 6) | 0x29 = 0xE9. Any length other than 1 to 3 is taken as 4.
std::uint32_t decode(const unsigned char* p, std::size_t length) {
  switch (length) {
    case 1: return p[0];
    case 2: return (std::uint32_t{p[0]} & 0x1F) << 6 | (p[1] & 0x3F);
    case 3: return (std::uint32_t{p[0]} & 0x0F) << 12 | (std::uint32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
    default:
      return (std::uint32_t{p[0]} & 0x07) << 18 | (std::uint32_t{p[1]} & 0x3F) << 12 |
             (std::uint32_t{p[2]} & 0x3F) << 6 | (p[3] & 0x3F);
  }
}

// The string in double quotes with `"`, `\` and unprintable characters
// escaped.
void append_quoted_for_message(std::string& out, std::string_view text) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    std::size_t length = text::utf8_sequence_length(p, end);
    // A length of 0 is treated as an undecodable byte: it is shown as two hex digits (0xFF gives
    // \xff) and the walk moves on one byte.
    if (length == 0) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", *p);
      ++p;
      continue;
    }
    const std::uint32_t cp = decode(p, length);
    switch (cp) {
      case 0: out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (shown_escaped(cp)) {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", cp);
        } else {
          // Everything else keeps its original bytes, so printable non-ASCII text stays readable.
          out.append(reinterpret_cast<const char*>(p), length);
        }
    }
    p += length;
  }
  out += '"';
}

// text and name are joined with nothing between them: {"struct ", "Point"} reads "struct Point".
void append_expected(std::string& out, Expected expected) {
  out += expected.text;
  out += expected.name;
}

}  // namespace

std::string_view syntax_text(Syntax code) {
  switch (code) {
    case Syntax::eof_value: return "EOF while parsing a value";
    case Syntax::eof_list: return "EOF while parsing a list";
    case Syntax::eof_object: return "EOF while parsing an object";
    case Syntax::eof_string: return "EOF while parsing a string";
    case Syntax::expected_colon: return "expected `:`";
    case Syntax::expected_list_comma_or_end: return "expected `,` or `]`";
    case Syntax::expected_object_comma_or_end: return "expected `,` or `}`";
    case Syntax::expected_ident: return "expected ident";
    case Syntax::expected_value: return "expected value";
    case Syntax::key_must_be_a_string: return "key must be a string";
    case Syntax::trailing_comma: return "trailing comma";
    case Syntax::trailing_characters: return "trailing characters";
    case Syntax::invalid_escape: return "invalid escape";
    case Syntax::invalid_number: return "invalid number";
    case Syntax::number_out_of_range: return "number out of range";
    case Syntax::control_character: return "control character (\\u0000-\\u001F) found while parsing a string";
    case Syntax::invalid_unicode_code_point: return "invalid unicode code point";
    case Syntax::lone_leading_surrogate: return "lone leading surrogate in hex escape";
    case Syntax::unexpected_end_of_hex_escape: return "unexpected end of hex escape";
    case Syntax::recursion_limit_exceeded: return "recursion limit exceeded";
  }
  // Reached only for a value outside the enumerators, which the switch does not cover.
  return "invalid JSON";
}

std::string describe(const Found& found) {
  std::string out;
  switch (found.kind) {
    case Found::Kind::unit: return "unit value";
    case Found::Kind::boolean: return found.boolean_value ? "boolean `true`" : "boolean `false`";
    case Found::Kind::unsigned_integer: return fmt::format("integer `{}`", found.unsigned_value);
    case Found::Kind::signed_integer: return fmt::format("integer `{}`", found.signed_value);
    case Found::Kind::floating: return fmt::format("floating point `{}`", display_f64(found.float_value));
    // Quoting keeps the message on one line: a string holding a newline is shown as "a\nb" with
    // escapes.
    case Found::Kind::string:
      out = "string ";
      append_quoted_for_message(out, found.string_value);
      return out;
    case Found::Kind::sequence: return "sequence";
    case Found::Kind::map: return "map";
    case Found::Kind::bytes: return "byte array";
  }
  // out is still empty here, so a kind outside the switch gives an empty description.
  return out;
}

// For example, "invalid type: floating point `1.5`, expected i32".
std::string invalid_type_message(const Found& found, Expected expected) {
  std::string out = "invalid type: " + describe(found) + ", expected ";
  append_expected(out, expected);
  return out;
}

// For example, "invalid value: integer `300`, expected u8".
std::string invalid_value_message(const Found& found, Expected expected) {
  std::string out = "invalid value: " + describe(found) + ", expected ";
  append_expected(out, expected);
  return out;
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string record_length_message(std::size_t length, std::string_view record, std::size_t fields) {
  // With fields == 1 the plural s is dropped, giving "with 1 element".
  return fmt::format("invalid length {}, expected struct {} with {} element{}", length, record, fields,
                     fields == 1 ? "" : "s");
}

std::string missing_field_message(std::string_view field) { return fmt::format("missing field `{}`", field); }

std::string duplicate_field_message(std::string_view field) { return fmt::format("duplicate field `{}`", field); }

// The wording depends on count. Zero gives "there are no variants", one gives "expected `a`", two
// give "expected `a` or `b`", and more give "expected one of `a`, `b`, `c`". The variant is shown
// raw, without append_quoted_for_message.
std::string unknown_variant_message(std::string_view variant, const std::string_view* names, std::size_t count) {
  std::string out = fmt::format("unknown variant `{}`, ", variant);
  if (count == 0) return out + "there are no variants";
  out += "expected ";
  if (count == 1) return out + fmt::format("`{}`", names[0]);
  if (count == 2) return out + fmt::format("`{}` or `{}`", names[0], names[1]);
  out += "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ", ";
    fmt::format_to(std::back_inserter(out), "`{}`", names[i]);
  }
  return out;
}

std::string with_position(std::string message, std::size_t line, std::size_t column) {
  fmt::format_to(std::back_inserter(message), " at line {} column {}", line, column);
  return message;
}

}  // namespace brelto::json::detail
