// The scalar, string, number and container rules of the text source.

#include "json/detail/text_source.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "base/text.hpp"
#include "text/utf8.hpp"

namespace brelto::json::detail {

namespace {

// Bytes that end a plain run inside a string: the closing quote, the
// backslash, control characters, and the lead of a non-ASCII sequence.
constexpr auto kStringStop = [] {
  // Built at compile time. Indexing with an unsigned char keeps every lookup within the 256
  // entries, and each byte costs one load while a plain run is scanned.
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
  table['"'] = true;
  table['\\'] = true;
  for (int c = 0x80; c < 0x100; ++c) table[static_cast<std::size_t>(c)] = true;
  return table;
}();

// read_hex4 relies on the -1 to reject a non-hex byte. For example, 'B' gives 11 and 'g' gives -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For a number that does not fit a double either way: whether it is too
// large (rather than too small). The syntax has been checked already.
bool beyond_largest_double(const char* p, const char* end) {
  // Counts the decimal digits of the integer part, or the zeros right after "0.", and then adds
  // the exponent. For "1e400", magnitude is 1 + 400 = 401, so the number is too large. For
  // "0.0001e-400", it is -3 - 400 = -403, so it is too small. from_chars reported only that the
  // value is out of range, and a value of 1 or more can only be out of range by being too large.
  if (*p == '-') ++p;
  long long magnitude = 0;  // the value lies in [10^(magnitude-1), 10^magnitude) before the exponent
  if (*p != '0') {
    while (p != end && is_ascii_digit(*p)) {
      ++magnitude;
      ++p;
    }
  } else if (++p != end && *p == '.') {
    ++p;
    while (p != end && *p == '0') {
      --magnitude;
      ++p;
    }
  }
  while (p != end && *p != 'e' && *p != 'E') ++p;
  if (p != end) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long exponent = 0;
    // Capping at 2^40 keeps exponent * 10 + 9 far inside long long, however many exponent digits
    // the text has.
    for (; p != end; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1LL << 40);
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

// These three helpers set the kind together with the member it names.
Number unsigned_number(std::uint64_t v) {
  Number n;
  n.kind = Number::Kind::unsigned_integer;
  n.unsigned_value = v;
  return n;
}

Number signed_number(std::int64_t v) {
  Number n;
  n.kind = Number::Kind::signed_integer;
  n.signed_value = v;
  return n;
}

Number float_number(double v) {
  Number n;
  n.kind = Number::Kind::floating;
  n.float_value = v;
  return n;
}

}  // namespace

// --- errors ------------------------------------------------------------------

bool TextSource::place(std::size_t index) {
  // Returns false so that every error path can end in a single return statement.
  state_ = ErrorState::placed;
  error_index_ = index;
  return false;
}

bool TextSource::error(Syntax code) {
  // Once an error is recorded, later ones are ignored, so the first message and position stand.
  if (failed()) return false;
  message_ = std::string(syntax_text(code));
  return place(offset());
}

bool TextSource::peek_error(Syntax code) {
  if (failed()) return false;
  message_ = std::string(syntax_text(code));
  // Positions are stored one past the byte meant, so take_error's at - line_start reads as a
  // 1-based column. error() names the last consumed byte and this names the next one. At the end
  // of the text the position is clamped to the length. In "[1,]", the ']' at index 3 gives column
  // 4.
  return place(std::min(offset() + 1, static_cast<std::size_t>(end_ - begin_)));
}

bool TextSource::fail(std::string message) {
  if (failed()) return false;
  message_ = std::move(message);
  return place(offset());
}

// Records the message without a position. end_seq or end_map places it later, at the point where
// the container's end leaves the parser. If neither runs, take_error returns the bare message.
bool TextSource::fail_deferred(std::string message) {
  if (failed()) return false;
  message_ = std::move(message);
  state_ = ErrorState::deferred;
  return false;
}

bool TextSource::fail_invalid_type(const Found& found, Expected expected) {
  return fail(invalid_type_message(found, expected));
}

bool TextSource::fail_invalid_value(const Found& found, Expected expected) {
  return fail(invalid_value_message(found, expected));
}

// Reads the upcoming scalar in full, so the message can say what it is and the error lands just
// after it. A '[' or '{' is not consumed, so the error stays before the bracket. A syntax fault
// inside the scalar is reported instead of the type error. Callers skip white space before calling
// this.
bool TextSource::invalid_type(Expected expected) {
  Found found;
  Number number;
  std::string_view text;
  switch (cur_ == end_ ? -1 : static_cast<unsigned char>(*cur_)) {
    case 'n':
      ++cur_;
      if (!parse_ident("ull")) return false;
      found = Found::unit();
      break;
    case 't':
      ++cur_;
      if (!parse_ident("rue")) return false;
      found = Found::boolean(true);
      break;
    case 'f':
      ++cur_;
      if (!parse_ident("alse")) return false;
      found = Found::boolean(false);
      break;
    case '-':
      ++cur_;
      if (!parse_number(false, number)) return false;
      found = number.found();
      break;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      if (!parse_number(true, number)) return false;
      found = number.found();
      break;
    case '"':
      ++cur_;
      if (!scan_string<true>(&text)) return false;
      found = Found::string(text);
      break;
    case '[': found = Found::sequence(); break;
    case '{': found = Found::map(); break;
    default: return peek_error(Syntax::expected_value);
  }
  return fail_invalid_type(found, expected);
}

std::string TextSource::take_error() {
  // A deferred error that was never placed, or no error at all, has no position to add.
  if (state_ != ErrorState::placed) return std::move(message_);
  const char* const at = begin_ + error_index_;
  std::size_t line = 1;
  const char* line_start = begin_;
  // Lines are counted by '\n' from the start of the text. The column is a count of bytes, not
  // characters.
  for (const char* p = begin_; p != at; ++p) {
    if (*p == '\n') {
      ++line;
      line_start = p + 1;
    }
  }
  return with_position(std::move(message_), line, static_cast<std::size_t>(at - line_start));
}

bool TextSource::finish() {
  // Any byte other than white space after the value is trailing_characters, reported at that byte.
  if (peek_past_white_space() >= 0) return peek_error(Syntax::trailing_characters);
  return true;
}

// --- scalars -----------------------------------------------------------------

bool TextSource::parse_ident(std::string_view rest) {
  // The caller has already consumed the first letter. Each mismatching byte is consumed before
  // error(), so the error points at it.
  for (const char expected : rest) {
    if (cur_ == end_) return error(Syntax::eof_value);
    if (*cur_++ != expected) return error(Syntax::expected_ident);
  }
  return true;
}

bool TextSource::read_bool(bool& out, Expected expected) {
  switch (peek_past_white_space()) {
    case 't': ++cur_; out = true; return parse_ident("rue");
    case 'f': ++cur_; out = false; return parse_ident("alse");
    case -1: return peek_error(Syntax::eof_value);
    default: return invalid_type(expected);
  }
}

bool TextSource::read_unit(Expected expected) {
  switch (peek_past_white_space()) {
    case 'n': ++cur_; return parse_ident("ull");
    case -1: return peek_error(Syntax::eof_value);
    default: return invalid_type(expected);
  }
}

// Only the first byte is checked. When it is not 'n', the cursor stays at that byte (past white
// space) and the call still succeeds.
bool TextSource::read_null(bool& was_null) {
  was_null = peek_past_white_space() == 'n';
  if (!was_null) return true;
  ++cur_;
  return parse_ident("ull");
}

bool TextSource::read_number(Number& out, Expected expected) {
  const int c = peek_past_white_space();
  if (c == '-') {
    ++cur_;
    return parse_number(false, out);
  }
  if (c >= '0' && c <= '9') return parse_number(true, out);
  if (c < 0) return peek_error(Syntax::eof_value);
  return invalid_type(expected);
}

// After the sign. Integers that fit 64 bits stay integers; anything with a
// fraction or exponent, longer integers and -0 become doubles.
bool TextSource::parse_number(bool positive, Number& out) {
  // For a negative number, start steps back over the '-' the caller consumed, so from_chars sees
  // the sign.
  const char* const start = positive ? cur_ : cur_ - 1;
  if (cur_ == end_) return error(Syntax::eof_value);
  const char first = *cur_++;
  std::uint64_t significand = 0;
  bool is_float = false;
  if (first == '0') {
    if (cur_ != end_ && is_ascii_digit(*cur_)) return peek_error(Syntax::invalid_number);
  } else if (first >= '1' && first <= '9') {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    significand = static_cast<std::uint64_t>(first - '0');
    while (cur_ != end_ && is_ascii_digit(*cur_)) {
      const auto digit = static_cast<std::uint64_t>(*cur_ - '0');
      // This detects overflow before multiplying. The value would pass UINT64_MAX if it is above
      // limit / 10, or equal to it with a digit above 5. 18446744073709551615 still fits;
      // 18446744073709551616 trips the check at its last digit, so the remaining digits are
      // skipped and the number is reparsed as a double.
      if (significand >= limit / 10 && (significand > limit / 10 || digit > limit % 10)) {
        is_float = true;
        while (cur_ != end_ && is_ascii_digit(*cur_)) ++cur_;
        break;
      }
      significand = significand * 10 + digit;
      ++cur_;
    }
  } else {
    return error(Syntax::invalid_number);
  }

  // Records whether any digit is non-zero, so that a huge positive exponent on an all-zero number
  // gives zero instead of out_of_range.
  bool nonzero = first != '0';
  if (cur_ != end_ && *cur_ == '.') {
    ++cur_;
    const char* const fraction = cur_;
    while (cur_ != end_ && is_ascii_digit(*cur_)) {
      nonzero |= *cur_ != '0';
      ++cur_;
    }
    // "1." at the end of the text is eof_value, while "1.x" is invalid_number at the 'x'.
    if (cur_ == fraction) return peek_error(cur_ == end_ ? Syntax::eof_value : Syntax::invalid_number);
    is_float = true;
  }
  if (cur_ != end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    ++cur_;
    is_float = true;
    bool positive_exponent = true;
    if (cur_ != end_ && (*cur_ == '+' || *cur_ == '-')) {
      positive_exponent = *cur_ == '+';
      ++cur_;
    }
    if (cur_ == end_) return error(Syntax::eof_value);
    if (!is_ascii_digit(*cur_)) {
      // The bad byte is consumed so that error() points at it.
      ++cur_;
      return error(Syntax::invalid_number);
    }
    // The exponent is accumulated as a 32-bit value with the same overflow check as the
    // significand. Exponents that fit but are still too large, such as 1e400, are left to
    // from_chars and parse_float.
    constexpr std::int32_t limit = std::numeric_limits<std::int32_t>::max();
    std::int32_t exponent = *cur_++ - '0';
    while (cur_ != end_ && is_ascii_digit(*cur_)) {
      const int digit = *cur_++ - '0';
      if (exponent >= limit / 10 && (exponent > limit / 10 || digit > limit % 10)) {
        // An exponent beyond 32 bits: infinity is refused, anything else is
        // a zero.
        if (nonzero && positive_exponent) return error(Syntax::number_out_of_range);
        while (cur_ != end_ && is_ascii_digit(*cur_)) ++cur_;
        // The zero keeps the number's sign: "-1e-9999999999" gives -0.0.
        out = float_number(positive ? 0.0 : -0.0);
        return true;
      }
      exponent = exponent * 10 + digit;
    }
  }

  if (is_float) return parse_float(start, positive, out);
  if (positive) {
    out = unsigned_number(significand);
  } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
    out = float_number(-static_cast<double>(significand));
  } else {
    out = signed_number(static_cast<std::int64_t>(std::uint64_t{0} - significand));
  }
  return true;
}

bool TextSource::parse_float(const char* start, bool positive, Number& out) {
  double value = 0;
  // Reparses the whole text from start to cur_. When the result is out of range, from_chars leaves
  // value untouched, so the text itself decides between an error and a signed zero.
  const auto result = std::from_chars(start, cur_, value);
  if (result.ec == std::errc::result_out_of_range) {
    if (beyond_largest_double(start, cur_)) return error(Syntax::number_out_of_range);
    value = positive ? 0.0 : -0.0;
  }
  out = float_number(value);
  return true;
}

// --- strings -----------------------------------------------------------------

bool TextSource::read_string(std::string_view& out, Expected expected) {
  const int c = peek_past_white_space();
  if (c == '"') {
    ++cur_;
    return scan_string<true>(&out);
  }
  if (c < 0) return peek_error(Syntax::eof_value);
  return invalid_type(expected);
}

// After the opening quote, up to and including the closing one. Decoding
// leaves the content in `*out` (a view of the text itself when there was no
// escape). Malformed UTF-8 is reported once the string is complete.
template <bool Decode>
bool TextSource::scan_string(std::string_view* out) {
  // start marks the plain run not yet copied. copied says that scratch_ holds the decoded prefix.
  // Without any escape, the result is a view of the text itself and nothing is copied.
  const char* start = cur_;
  bool copied = false;
  bool malformed = false;
  for (;;) {
    const char* p = cur_;
    while (p != end_ && !kStringStop[static_cast<unsigned char>(*p)]) ++p;
    if (p == end_) {
      cur_ = p;
      return error(Syntax::eof_string);
    }
    const auto c = static_cast<unsigned char>(*p);
    // A valid multi-byte sequence stays inside the plain run. A malformed lead advances a single
    // byte and is only remembered, so an unterminated string still reports eof_string first.
    if (c >= 0x80) {
      const std::size_t length = text::utf8_sequence_length(reinterpret_cast<const unsigned char*>(p),
                                                            reinterpret_cast<const unsigned char*>(end_));
      malformed |= length == 0;
      cur_ = p + (length == 0 ? 1 : length);
      continue;
    }
    if (c == '"') {
      cur_ = p + 1;
      // The position is the closing quote, not the bad byte.
      if (malformed) return error(Syntax::invalid_unicode_code_point);
      if constexpr (Decode) {
        if (copied) {
          // The view points into scratch_, which the next string that has an escape clears. That
          // is why the view lasts only until the next call.
          scratch_.append(start, p);
          *out = scratch_;
        } else {
          *out = std::string_view(start, static_cast<std::size_t>(p - start));
        }
      }
      return true;
    }
    if (c == '\\') {
      if constexpr (Decode) {
        // scratch_ is cleared only at the string's first escape, so that later escapes in the same
        // string keep appending.
        if (!copied) scratch_.clear();
        copied = true;
        scratch_.append(start, p);
      }
      cur_ = p + 1;
      if (!(Decode ? decode_escape() : skip_escape())) return false;
      start = cur_;
      continue;
    }
    // A raw byte below 0x20 is consumed so that error() points at it.
    cur_ = p + 1;
    return error(Syntax::control_character);
  }
}

// The template body exists only in this file. skip() and parse_value reach it from other files, so
// both forms are instantiated here.
template bool TextSource::scan_string<true>(std::string_view*);
template bool TextSource::scan_string<false>(std::string_view*);

bool TextSource::read_hex4(std::uint32_t& out) {
  // With fewer than four bytes left, the cursor moves to the end, so eof_string is reported there.
  if (end_ - cur_ < 4) {
    cur_ = end_;
    return error(Syntax::eof_string);
  }
  std::uint32_t n = 0;
  // Each digit shifts in four bits, so "00e9" gives 0xE9. The bytes are consumed as they are read,
  // so an invalid_escape points at the bad digit.
  for (int i = 0; i < 4; ++i) {
    const int v = hex_value(*cur_++);
    if (v < 0) return error(Syntax::invalid_escape);
    n = n << 4 | static_cast<std::uint32_t>(v);
  }
  out = n;
  return true;
}

bool TextSource::decode_escape() {
  if (cur_ == end_) return error(Syntax::eof_string);
  switch (*cur_++) {
    case '"': scratch_ += '"'; return true;
    case '\\': scratch_ += '\\'; return true;
    case '/': scratch_ += '/'; return true;
    case 'b': scratch_ += '\b'; return true;
    case 'f': scratch_ += '\f'; return true;
    case 'n': scratch_ += '\n'; return true;
    case 'r': scratch_ += '\r'; return true;
    case 't': scratch_ += '\t'; return true;
    case 'u': return decode_unicode_escape();
    default: return error(Syntax::invalid_escape);
  }
}

// After `\u`. Characters beyond the BMP come as a surrogate pair of escapes;
// a surrogate on its own is refused.
bool TextSource::decode_unicode_escape() {
  std::uint32_t first = 0;
  if (!read_hex4(first)) return false;
  // A low surrogate in first place is refused.
  if (first >= 0xDC00 && first <= 0xDFFF) return error(Syntax::lone_leading_surrogate);
  // Anything outside D800–DBFF and DC00–DFFF is a BMP character and is appended directly.
  if (first < 0xD800 || first > 0xDBFF) {
    text::append_utf8(scratch_, static_cast<char32_t>(first));
    return true;
  }
  for (const char expected : {'\\', 'u'}) {
    if (cur_ == end_) return error(Syntax::eof_string);
    if (*cur_++ != expected) return error(Syntax::unexpected_end_of_hex_escape);
  }
  std::uint32_t second = 0;
  if (!read_hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return error(Syntax::lone_leading_surrogate);
  text::append_utf8(scratch_, static_cast<char32_t>((((first - 0xD800) << 10) | (second - 0xDC00)) + 0x10000));
  return true;
}

// Skipped strings are checked for well-formed escapes only; what a \u
// escape holds does not matter there.
bool TextSource::skip_escape() {
  if (cur_ == end_) return error(Syntax::eof_string);
  switch (*cur_++) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return true;
    case 'u': {
      std::uint32_t ignored = 0;
      return read_hex4(ignored);
    }
    default: return error(Syntax::invalid_escape);
  }
}

// --- containers --------------------------------------------------------------

bool TextSource::enter_container() {
  // The check comes before the increment, so depth_ never passes max_depth and first_ (max_depth +
  // 1 entries) stays in range. The error points at the unconsumed bracket.
  if (depth_ == max_depth) return peek_error(Syntax::recursion_limit_exceeded);
  ++depth_;
  first_[static_cast<std::size_t>(depth_)] = true;
  ++cur_;
  return true;
}

bool TextSource::begin_seq(Expected expected) {
  const int c = peek_past_white_space();
  if (c == '[') return enter_container();
  if (c < 0) return peek_error(Syntax::eof_value);
  return invalid_type(expected);
}

// Does not consume ']'; end_seq does that. The first element needs no comma. Every later one needs
// ',' and then a value, and a ']' right after the comma is trailing_comma.
bool TextSource::next_element(bool& more) {
  int c = peek_past_white_space();
  if (c < 0) return peek_error(Syntax::eof_list);
  if (c == ']') {
    more = false;
    return true;
  }
  more = true;
  bool& first = first_[static_cast<std::size_t>(depth_)];
  if (first) {
    first = false;
    return true;
  }
  if (c != ',') return peek_error(Syntax::expected_list_comma_or_end);
  ++cur_;
  c = peek_past_white_space();
  if (c == ']') return peek_error(Syntax::trailing_comma);
  if (c < 0) return peek_error(Syntax::eof_value);
  return true;
}

bool TextSource::end_seq(bool ok) {
  // depth_ drops on every path, so it stays balanced even when the list failed.
  --depth_;
  if (!ok) {
    // A deferred error is placed just past the ']'. If a ',' follows instead, it is placed at the
    // start of the next element.
    if (state_ == ErrorState::deferred) {
      // Where the list's end leaves the parser.
      const int c = peek_past_white_space();
      if (c == ']') {
        ++cur_;
      } else if (c == ',') {
        ++cur_;
        peek_past_white_space();
      }
      place(offset());
    }
    return false;
  }
  int c = peek_past_white_space();
  if (c == ']') {
    ++cur_;
    return true;
  }
  // This is reached when the caller stopped before next_element saw ']'. A comma then means more
  // elements follow, or a dangling comma if ']' comes next.
  if (c == ',') {
    ++cur_;
    c = peek_past_white_space();
    return peek_error(c == ']' ? Syntax::trailing_comma : Syntax::trailing_characters);
  }
  return peek_error(c < 0 ? Syntax::eof_list : Syntax::trailing_characters);
}

bool TextSource::begin_map(Expected expected) {
  const int c = peek_past_white_space();
  if (c == '{') return enter_container();
  if (c < 0) return peek_error(Syntax::eof_value);
  return invalid_type(expected);
}

// The first entry needs '"' directly, and later entries need ',' and then '"'. A ',' followed by
// '}' is trailing_comma. The opening quote is consumed, and the key is decoded like any string.
bool TextSource::next_key(bool& more, std::string_view& key) {
  int c = peek_past_white_space();
  if (c < 0) return peek_error(Syntax::eof_object);
  if (c == '}') {
    more = false;
    return true;
  }
  bool& first = first_[static_cast<std::size_t>(depth_)];
  if (first) {
    first = false;
    if (c != '"') return peek_error(Syntax::key_must_be_a_string);
  } else {
    if (c != ',') return peek_error(Syntax::expected_object_comma_or_end);
    ++cur_;
    c = peek_past_white_space();
    if (c != '"') {
      return peek_error(c == '}' ? Syntax::trailing_comma : c < 0 ? Syntax::eof_value : Syntax::key_must_be_a_string);
    }
  }
  ++cur_;
  more = true;
  return scan_string<true>(&key);
}

bool TextSource::begin_value() {
  const int c = peek_past_white_space();
  if (c == ':') {
    ++cur_;
    return true;
  }
  return peek_error(c < 0 ? Syntax::eof_object : Syntax::expected_colon);
}

bool TextSource::end_map(bool ok) {
  --depth_;
  if (!ok) {
    if (state_ == ErrorState::deferred) {
      // Where the object's end leaves the parser.
      if (peek_past_white_space() == '}') ++cur_;
      place(offset());
    }
    return false;
  }
  const int c = peek_past_white_space();
  if (c == '}') {
    ++cur_;
    return true;
  }
  // A ',' where '}' was expected is reported as trailing_comma whatever follows it.
  return peek_error(c == ',' ? Syntax::trailing_comma : c < 0 ? Syntax::eof_object : Syntax::trailing_characters);
}

bool TextSource::begin_record(Expected expected, bool& as_array) {
  const int c = peek_past_white_space();
  if (c == '{' || c == '[') {
    // as_array tells end_record which of end_seq or end_map must close the container.
    as_array = c == '[';
    return enter_container();
  }
  if (c < 0) return peek_error(Syntax::eof_value);
  return invalid_type(expected);
}

bool TextSource::begin_variant(std::string_view& name, bool& with_payload, Expected expected) {
  const int c = peek_past_white_space();
  if (c == '"') {
    ++cur_;
    with_payload = false;
    return scan_string<true>(&name);
  }
  if (c == '{') {
    with_payload = true;
    // The key is read with read_string rather than next_key, so it may have white space before it,
    // and a non-string is an invalid_type error.
    return enter_container() && read_string(name, expected);
  }
  return peek_error(c < 0 ? Syntax::eof_value : Syntax::expected_value);
}

bool TextSource::end_variant(bool with_payload) {
  if (!with_payload) return true;
  // depth_ is decremented even when the payload fails, which keeps the depth balanced with
  // enter_container.
  const bool ok = begin_value() && read_unit(Expected{"unit"});
  --depth_;
  if (!ok) return false;
  const int c = peek_past_white_space();
  if (c == '}') {
    ++cur_;
    return true;
  }
  // Uses error(), not peek_error, so the position is the last consumed byte.
  return error(c < 0 ? Syntax::eof_object : Syntax::expected_value);
}

}  // namespace brelto::json::detail
