/*
 * Formats floating values from the shortest digits that std::to_chars gives in scientific form,
 * which read back to the same value. shortest_digits turns that text into a digit string and a
 * point position. append_float and display_f64 then lay out those digits: append_float switches to
 * exponent form outside a per-type range, while display_f64 always writes plain decimals. Sign,
 * zero and non-finite values are dealt with first, so shortest_digits only sees finite positive
 * values.
 */
#include "json/detail/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace brelto::json::detail {

namespace {

// A finite non-zero value as digits d1..dn and a point position: the value is
// 0.d1..dn × 10^point.
struct Digits {
  char digits[32];
  int count = 0;
  int point = 0;
};

template <class F>
Digits shortest_digits(F value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  // `buffer` holds "d[.ddd]e±xx" for the magnitude (the sign was dropped by the caller).
  Digits d;
  const char* p = buffer;
  // Copies the digits up to 'e' and skips the '.', so "1.234e+03" yields "1234".
  while (p < result.ptr && *p != 'e') {
    if (*p != '.') d.digits[d.count++] = *p;
    ++p;
  }
  int exponent = 0;
  // Skips the 'e' and a '+' sign. A '-' is left for from_chars, so "e-07" parses as -7.
  std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, exponent);
  // Scientific form has one digit before the point: "1.234e+03" gives point 4, i.e. 0.1234 × 10^4.
  d.point = exponent + 1;
  return d;
}

void append_zeros(std::string& out, int count) {
  if (count > 0) out.append(static_cast<std::size_t>(count), '0');
}

void append_exponent(std::string& out, int exponent) {
  char buffer[8];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, exponent);
  out.append(buffer, result.ptr);
}

// `max_point` and `min_point` are where the layout leaves plain decimals
// for the exponent form.
template <class F>
void append_float(std::string& out, F value, int max_point, int min_point) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // signbit also catches -0.0, which then prints as "-0.0".
  if (std::signbit(value)) out += '-';
  if (value == 0) {
    out += "0.0";
    return;
  }
  const Digits d = shortest_digits(std::fabs(value));
  const int n = d.count;
  const int point = d.point;
  if (point >= n && point <= max_point) {
    // 1234e7 -> 12340000000.0
    out.append(d.digits, static_cast<std::size_t>(n));
    append_zeros(out, point - n);
    out += ".0";
  } else if (point > 0 && point <= max_point) {
    // 1234e-2 -> 12.34
    out.append(d.digits, static_cast<std::size_t>(point));
    out += '.';
    out.append(d.digits + point, static_cast<std::size_t>(n - point));
  } else if (point > min_point && point <= 0) {
    // 1234e-6 -> 0.001234
    out += "0.";
    append_zeros(out, -point);
    out.append(d.digits, static_cast<std::size_t>(n));
  } else {
    // 1234e30 -> 1.234e33
    out += d.digits[0];
    if (n > 1) {
      out += '.';
      out.append(d.digits + 1, static_cast<std::size_t>(n - 1));
    }
    out += 'e';
    // to_chars writes no '+' and no padding zeros, so 1e21 prints as "1e21".
    append_exponent(out, point - 1);
  }
}

}  // namespace

// For doubles, points -4 through 16 stay plain: 1e15 gives "1000000000000000.0", 1e16 (point 17)
// gives "1e16", and 1e-6 (point -5) gives "1e-6".
void append_f64(std::string& out, double value) { append_float(out, value, 16, -5); }

// For floats, points -5 through 13 stay plain.
void append_f32(std::string& out, float value) { append_float(out, value, 13, -6); }

std::string display_f64(double value) {
  if (std::isnan(value)) return "NaN";
  std::string out;
  if (std::signbit(value)) out += '-';
  if (std::isinf(value)) return out + "inf";
  if (value == 0) return out + "0.0";
  const Digits d = shortest_digits(std::fabs(value));
  const int n = d.count;
  // There is no exponent branch, so 1e21 comes out as a 1 followed by 21 zeros and ".0".
  if (d.point <= 0) {
    out += "0.";
    append_zeros(out, -d.point);
    out.append(d.digits, static_cast<std::size_t>(n));
  } else if (d.point >= n) {
    out.append(d.digits, static_cast<std::size_t>(n));
    append_zeros(out, d.point - n);
    out += ".0";
  } else {
    out.append(d.digits, static_cast<std::size_t>(d.point));
    out += '.';
    out.append(d.digits + d.point, static_cast<std::size_t>(n - d.point));
  }
  return out;
}

}  // namespace brelto::json::detail
