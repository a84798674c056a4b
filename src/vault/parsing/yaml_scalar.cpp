/*
 * Resolves the text of a plain YAML scalar to null, a boolean, an integer, a float or a text. The
 * forms are tried in that order, so "12" is an integer rather than a float. Integers are
 * accumulated by hand in each base, so a value past the signed 64-bit range turns into a float
 * instead of failing. Decimal floats go through std::from_chars, with the sign and the
 * out-of-range case handled separately. Text that no rule accepts is kept as written.
 */
#include "vault/parsing/yaml_scalar.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "base/text.hpp"

namespace brelto::vault::detail {
namespace {

// Accepts 0-9 and a-f in either case, and rejects any digit at or above `base`, so '9' in base 8
// gives -1.
int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

double decimal_float_value(std::string_view text);

// Digits in `base`, at least one; the value as an integer when it fits the
// signed 64-bit range (after the sign), otherwise as the nearest float.
std::optional<YamlValue> integer_value(std::string_view digits, int base, bool negative) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  long double approximate = 0;
  for (const char c : digits) {
    const int d = digit_value(c, base);
    if (d < 0) return std::nullopt;
    // A long double copy of the value is built alongside; it is used only when a hexadecimal or
    // octal number overflows.
    approximate = approximate * base + d;
    if (!overflow) {
      const auto limit = std::numeric_limits<std::uint64_t>::max();
      // Tests whether magnitude * base + d would exceed 2^64 - 1 before computing it, so the
      // unsigned value never wraps.
      if (magnitude > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) {
        overflow = true;
      } else {
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
      }
    }
  }
  constexpr auto max_positive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!overflow && !negative && magnitude <= max_positive) return YamlValue(static_cast<std::int64_t>(magnitude));
  // "-9223372036854775808" has magnitude 2^63, one past the positive limit, and still fits as the
  // smallest int64.
  if (!overflow && negative && magnitude <= max_positive + 1) {
    // -(2^63) has no positive counterpart, so negate in unsigned arithmetic.
    return YamlValue(static_cast<std::int64_t>(~magnitude + 1));
  }
  // A decimal overflow such as "9223372036854775808" is parsed again from its digits, to get the
  // correctly rounded double instead of the accumulated approximation.
  if (base == 10) {
    const double value = decimal_float_value(digits);
    return YamlValue(negative ? -value : value);
  }
  const auto value = static_cast<double>(approximate);
  return YamlValue(negative ? -value : value);
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_decimal_float(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t integer_digits = 0;
  while (i < text.size() && is_ascii_digit(text[i])) {
    ++i;
    ++integer_digits;
  }
  std::size_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_ascii_digit(text[i])) {
      ++i;
      ++fraction_digits;
    }
  }
  if (integer_digits == 0 && fraction_digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_ascii_digit(text[i])) {
      ++i;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

double decimal_float_value(std::string_view text) {
  bool negative = false;
  // std::from_chars does not accept a leading '+', so the sign is removed here and applied at the
  // end.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  // On an out-of-range result, from_chars leaves `value` at 0, so "1e400" is set to infinity and
  // "1e-400" to 0 here.
  if (error == std::errc::result_out_of_range) {
    // Beyond the float range: an overflow when the exponent is positive or
    // absent, an underflow otherwise.
    const auto exponent_at = text.find_first_of("eE");
    const bool small = exponent_at != std::string_view::npos && exponent_at + 1 < text.size() &&
                       text[exponent_at + 1] == '-';
    value = small ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

bool one_of(std::string_view text, std::string_view a, std::string_view b, std::string_view c) {
  return text == a || text == b || text == c;
}

}  // namespace

YamlValue resolve_plain_scalar(std::string_view text) {
  if (text.empty() || text == "~" || one_of(text, "null", "Null", "NULL")) return YamlValue();
  if (one_of(text, "true", "True", "TRUE")) return YamlValue(true);
  if (one_of(text, "false", "False", "FALSE")) return YamlValue(false);

  // "0o17" gives 15 and "0x1F" gives 31; a prefix followed by a non-digit, as in "0x1g", stays a
  // text instead of falling through to the decimal rules.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'x')) {
    if (auto value = integer_value(text.substr(2), text[1] == 'o' ? 8 : 16, false)) return *value;
    return YamlValue(std::string(text));
  }
  {
    std::string_view digits = text;
    bool negative = false;
    if (digits.front() == '-' || digits.front() == '+') {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
      // Here the digits are known to be non-empty and all decimal, so integer_value cannot return
      // nullopt; leading zeros are allowed, so "012" is 12.
      return *integer_value(digits, 10, negative);
    }
  }
  // Forms such as "1.", ".5" and "2e3" are floats, while "1e" and "." fall through.
  if (is_decimal_float(text)) return YamlValue(decimal_float_value(text));

  std::string_view special = text;
  bool negative = false;
  if (special.front() == '-' || special.front() == '+') {
    negative = special.front() == '-';
    special.remove_prefix(1);
  }
  if (one_of(special, ".inf", ".Inf", ".INF")) {
    const double infinity = std::numeric_limits<double>::infinity();
    return YamlValue(negative ? -infinity : infinity);
  }
  // An unchanged size means no sign was removed, so only an unsigned ".nan" is NaN and "-.nan"
  // stays a text.
  if (special.size() == text.size() && one_of(text, ".nan", ".NaN", ".NAN")) {
    return YamlValue(std::numeric_limits<double>::quiet_NaN());
  }
  return YamlValue(std::string(text));
}

}  // namespace brelto::vault::detail
