#pragma once
// The pull parser over JSON text that every record read from text goes
// through. Codecs ask for what they expect next (a number, a string, the
// start of a list, the next key, ...) and the source parses exactly that,
// straight from the text, building nothing on the way.
//
// Every call returns false once it has recorded an error; the first error
// ends the read. Errors carry the byte position where they were found:
//   - syntax errors: the offending byte (a "peek" error) or the last byte
//     consumed, as each rule says;
//   - a value of the wrong type or range: just after that value, or before
//     the `[`/`{` when a container came instead of a scalar;
//   - errors of a whole record, list or map (missing or duplicate field,
//     too few elements): where that container's end leaves the parser.
//
// ValueSource (value_source.hpp) offers the same calls over a parsed Value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/codec.hpp"
#include "json/detail/messages.hpp"
#include "json/value.hpp"

namespace brelto::json::detail {

// Arrays and objects may nest this deep; one more is "recursion limit
// exceeded". Applies to every read, skipping included.
inline constexpr int max_depth = 128;

class TextSource {
 public:
  explicit TextSource(std::string_view text) noexcept
      : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  // --- scalars -------------------------------------------------------------
  bool read_bool(bool& out, Expected expected);
  bool read_number(Number& out, Expected expected);
  // The decoded string; the view lasts until the next call on the source.
  bool read_string(std::string_view& out, Expected expected);
  // `null` and nothing else.
  bool read_unit(Expected expected);
  // Consumes a `null` if one comes next and says whether it did.
  bool read_null(bool& was_null);
  // Any JSON value, built as a Value.
  bool read_value(Value& out);
  // Any JSON value, checked and dropped.
  bool skip();

  // --- containers ----------------------------------------------------------
  // A list: begin_seq, then next_element before each element until it says
  // no more, then end_seq(ok) where `ok` tells whether the elements read
  // well. end_* must be called on failure too: it places deferred errors.
  bool begin_seq(Expected expected);
  bool next_element(bool& more);
  bool end_seq(bool ok);

  // A map: begin_map, then next_key until it says no more; after each key,
  // begin_value and then the value (or skip). The key view lasts until the
  // next call on the source.
  bool begin_map(Expected expected);
  bool next_key(bool& more, std::string_view& key);
  bool begin_value();
  bool end_map(bool ok);

  // A record: an object or an array of its field values.
  bool begin_record(Expected expected, bool& as_array);
  bool end_record(bool as_array, bool ok) { return as_array ? end_seq(ok) : end_map(ok); }

  // A unit enum: "name", or {"name": null}. After begin_variant the codec
  // checks the name and then calls end_variant.
  bool begin_variant(std::string_view& name, bool& with_payload, Expected expected);
  bool end_variant(bool with_payload);

  // --- errors --------------------------------------------------------------
  bool fail(std::string message);
  bool fail_deferred(std::string message);
  bool fail_invalid_type(const Found& found, Expected expected);
  bool fail_invalid_value(const Found& found, Expected expected);
  // "invalid type: <what comes next>, expected ..." (reads a scalar to say
  // what it is).
  bool invalid_type(Expected expected);

  // After a complete value: only white space may be left.
  bool finish();

  bool failed() const noexcept { return state_ != ErrorState::none; }
  // The error text with its position.
  std::string take_error();
  // Bytes consumed so far.
  std::size_t offset() const noexcept { return static_cast<std::size_t>(cur_ - begin_); }

 private:
  enum class ErrorState : std::uint8_t { none, deferred, placed };

  // Skips white space; the next byte, or -1 at the end of the text.
  int peek_past_white_space() noexcept {
    while (cur_ != end_) {
      const auto c = static_cast<unsigned char>(*cur_);
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++cur_;
    }
    return -1;
  }

  bool error(Syntax code);       // at the last consumed byte
  bool peek_error(Syntax code);  // at the next byte
  bool place(std::size_t index);

  bool enter_container();
  bool parse_ident(std::string_view rest);
  bool parse_number(bool positive, Number& out);
  bool parse_float(const char* start, bool positive, Number& out);
  bool skip_number();
  template <bool Decode>
  bool scan_string(std::string_view* out);
  bool decode_escape();
  bool decode_unicode_escape();
  bool skip_escape();
  bool read_hex4(std::uint32_t& out);
  bool parse_value(Value& out);

  const char* begin_;
  const char* cur_;
  const char* end_;
  int depth_ = 0;
  // Whether the open container at each depth has had no element yet.
  std::array<bool, max_depth + 1> first_{};
  std::string scratch_;
  ErrorState state_ = ErrorState::none;
  std::size_t error_index_ = 0;
  std::string message_;
};

}  // namespace brelto::json::detail
