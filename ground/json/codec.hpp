#pragma once
// The extension point of the record codec: how one C++ type is read from and
// written to JSON.
//
// A codec is a specialisation of `Codec<T>` with two static function
// templates:
//
//   template <class Src> static bool read(Src& src, T& out);
//   template <class Out> static void write(Out& out, const T& value);
//
// `Src` is one of the two sources (text: detail::TextSource, parsed value:
// detail::ValueSource); both offer the same calls, listed in
// detail/text_source.hpp. `read` returns false once the source has recorded
// an error: every source call that returns false has already done so, and a
// codec that rejects what it read says why through the source:
//
//   src.fail(message)            the value just read is wrong; the message is
//                                placed right after it (text form)
//   src.fail_invalid_value(found, expected) / src.fail_invalid_type(...)
//                                the same with the standard wording
//   src.fail_deferred(message)   the whole value is wrong; the enclosing
//                                record, list or map places the message when
//                                it closes (a top-level one gets no place)
//
// `Out` is one of the two writers (text, Value) with write_null, write_bool,
// write_u64, write_i64, write_f64, write_f32, write_string, write_value,
// begin_array/end_array, begin_object/key/end_object; separators and
// indentation are the writer's business.
//
// Records and unit enums get their codec from `Record<T>` and `Enum<T>`; see
// record.hpp.

#include <cstdint>
#include <string_view>

namespace brelto::json {

template <class T>
struct Codec;  // specialise for each type of its own form

template <class T>
struct Record;  // specialise to declare a record's fields (record.hpp)

template <class T>
struct Enum;  // specialise to declare a unit enum's names (record.hpp)

// What a reader wanted, as messages show it: "u32", "a string", or a text and
// a name joined ("struct " + "Settings").
struct Expected {
  std::string_view text;
  std::string_view name{};
};

// What a reader found instead, as messages show it ("integer `5`", "map").
struct Found {
  enum class Kind : std::uint8_t { unit, boolean, unsigned_integer, signed_integer, floating, string, sequence, map, bytes };

  Kind kind = Kind::unit;
  bool boolean_value = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view string_value{};

  static constexpr Found unit() { return {}; }
  static constexpr Found boolean(bool v) {
    Found f;
    f.kind = Kind::boolean;
    f.boolean_value = v;
    return f;
  }
  static constexpr Found unsigned_integer(std::uint64_t v) {
    Found f;
    f.kind = Kind::unsigned_integer;
    f.unsigned_value = v;
    return f;
  }
  static constexpr Found signed_integer(std::int64_t v) {
    Found f;
    f.kind = Kind::signed_integer;
    f.signed_value = v;
    return f;
  }
  static constexpr Found floating(double v) {
    Found f;
    f.kind = Kind::floating;
    f.float_value = v;
    return f;
  }
  // `v` must outlive the message being built from it.
  static constexpr Found string(std::string_view v) {
    Found f;
    f.kind = Kind::string;
    f.string_value = v;
    return f;
  }
  static constexpr Found sequence() {
    Found f;
    f.kind = Kind::sequence;
    return f;
  }
  static constexpr Found map() {
    Found f;
    f.kind = Kind::map;
    return f;
  }
};

// A number as read: a non-negative integer, a negative integer, or anything
// with a fraction or exponent (and integers too large for 64 bits, and -0).
struct Number {
  enum class Kind : std::uint8_t { unsigned_integer, signed_integer, floating };

  Kind kind = Kind::unsigned_integer;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;

  constexpr Found found() const {
    switch (kind) {
      case Kind::unsigned_integer: return Found::unsigned_integer(unsigned_value);
      case Kind::signed_integer: return Found::signed_integer(signed_value);
      case Kind::floating: break;
    }
    return Found::floating(float_value);
  }
  constexpr double as_double() const {
    switch (kind) {
      case Kind::unsigned_integer: return static_cast<double>(unsigned_value);
      case Kind::signed_integer: return static_cast<double>(signed_value);
      case Kind::floating: break;
    }
    return float_value;
  }
};

}  // namespace brelto::json
