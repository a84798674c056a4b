/*
 * Gives each standard type a Codec with a static read(src, out) and a static write(out, value).
 * read pulls one value through the source's typed calls and returns false as soon as the source
 * reports a failure. write emits the value through the writer's calls. The optional, vector and
 * map codecs call Codec<T> for their elements, so any nesting works as long as each leaf type has
 * a codec. Error text is left to the source; the codecs only choose between fail_invalid_type and
 * fail_invalid_value and pass an Expected description.
 */
#pragma once
// Codecs of the standard types: bool, integers, floating point, strings,
// optionals, lists, string-keyed maps, Value itself and std::monostate.

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "json/codec.hpp"
#include "json/ordered_map.hpp"
#include "json/record_fields.hpp"
#include "json/value.hpp"

namespace brelto::json {

namespace detail {

// bool and the character types are excluded so they do not match the integer codec below; only the
// numeric integral types do.
template <class T>
concept integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                  !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                  !std::same_as<T, char32_t>;

// The name comes from size and signedness alone: int16_t gives "i16", and any size other than 1, 2
// or 4 falls to the 64-bit names.
template <class T>
constexpr std::string_view integer_name() {
  constexpr bool is_signed = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1: return is_signed ? "i8" : "u8";
    case 2: return is_signed ? "i16" : "u16";
    case 4: return is_signed ? "i32" : "u32";
    default: return is_signed ? "i64" : "u64";
  }
}

}  // namespace detail

template <>
struct Codec<bool> {
  template <class Src>
  static bool read(Src& src, bool& out) {
    return src.read_bool(out, Expected{"a boolean"});
  }
  template <class Out>
  static void write(Out& out, bool value) {
    out.write_bool(value);
  }
};

// Every integer type. A number with a fraction or exponent is the wrong type;
// an integer out of the type's range the wrong value.
template <detail::integer T>
struct Codec<T> {
  // Built once per type, for example "u8" for uint8_t, and shown after "expected" in error
  // messages.
  static constexpr Expected expected{detail::integer_name<T>()};

  template <class Src>
  static bool read(Src& src, T& out) {
    Number number;
    if (!src.read_number(number, expected)) return false;
    switch (number.kind) {
      case Number::Kind::unsigned_integer:
        // The comparison is made in uint64_t, so no signed/unsigned mixing occurs. For uint8_t,
        // 300 exceeds 255 and breaks to the invalid-value failure below.
        if (number.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) break;
        out = static_cast<T>(number.unsigned_value);
        return true;
      case Number::Kind::signed_integer:
        // For an unsigned T this constexpr branch is dropped, so any signed_integer number reaches
        // the break and is rejected.
        if constexpr (std::is_signed_v<T>) {
          // The signed case is checked only against the minimum. For int8_t, -200 is below -128
          // and breaks out.
          if (number.signed_value < static_cast<std::int64_t>(std::numeric_limits<T>::min())) break;
          out = static_cast<T>(number.signed_value);
          return true;
        }
        break;
      // A fraction is a type error, not a value error: 1.5 read as an int gives "invalid type:
      // floating point `1.5`, expected i32".
      case Number::Kind::floating: return src.fail_invalid_type(number.found(), expected);
    }
    // Every break above ends here: the number was an integer but did not fit T.
    return src.fail_invalid_value(number.found(), expected);
  }

  template <class Out>
  static void write(Out& out, T value) {
    // Signed values widen to int64 and unsigned ones to uint64, so the writer needs only two
    // integer calls.
    if constexpr (std::is_signed_v<T>) {
      out.write_i64(value);
    } else {
      out.write_u64(value);
    }
  }
};

// Integers are taken as the nearest floating point value.
template <std::floating_point T>
struct Codec<T> {
  template <class Src>
  static bool read(Src& src, T& out) {
    Number number;
    // The name is "f32" only when T has the size of float; double and long double report "f64".
    if (!src.read_number(number, Expected{sizeof(T) == sizeof(float) ? "f32" : "f64"})) return false;
    // Every Number kind is accepted; the double from as_double is narrowed again when T is float.
    out = static_cast<T>(number.as_double());
    return true;
  }

  template <class Out>
  static void write(Out& out, T value) {
    // float has its own writer call; every other floating type is converted to double first.
    if constexpr (std::is_same_v<T, float>) {
      out.write_f32(value);
    } else {
      out.write_f64(static_cast<double>(value));
    }
  }
};

template <>
struct Codec<std::string> {
  template <class Src>
  static bool read(Src& src, std::string& out) {
    std::string_view text;
    // The view belongs to the source, so the text is copied into out before returning.
    if (!src.read_string(text, Expected{"a string"})) return false;
    out.assign(text);
    return true;
  }
  template <class Out>
  static void write(Out& out, const std::string& value) {
    out.write_string(value);
  }
};

// `null` (or, in a record, a missing key) is the empty optional.
template <class T>
struct Codec<std::optional<T>> {
  template <class Src>
  static bool read(Src& src, std::optional<T>& out) {
    bool was_null = false;
    // read_null reports through was_null whether the value was null; a false return means the
    // source already failed.
    if (!src.read_null(was_null)) return false;
    if (was_null) {
      out.reset();
      return true;
    }
    // emplace() value-initializes a T inside out and reads into it, so out stays engaged even if
    // that read fails.
    return Codec<T>::read(src, out.emplace());
  }
  template <class Out>
  static void write(Out& out, const std::optional<T>& value) {
    if (value) {
      Codec<T>::write(out, *value);
    } else {
      out.write_null();
    }
  }
};

template <class T, class Allocator>
struct Codec<std::vector<T, Allocator>> {
  template <class Src>
  static bool read(Src& src, std::vector<T, Allocator>& out) {
    if (!src.begin_seq(Expected{"a sequence"})) return false;
    // out is cleared only after begin_seq accepts a sequence, so a type error leaves the old
    // contents in place.
    out.clear();
    bool ok = true;
    for (;;) {
      bool more = false;
      if (!src.next_element(more)) {
        ok = false;
        break;
      }
      if (!more) break;
      // std::vector<bool> has no real element references, so emplace_back cannot give the codec a
      // bool&. A local is read instead and pushed even when its read failed.
      if constexpr (std::is_same_v<T, bool>) {
        bool item = false;
        ok = Codec<bool>::read(src, item);
        out.push_back(item);
      } else {
        // The element is appended before it is read, so a failed read leaves that element at the
        // end of out.
        ok = Codec<T>::read(src, out.emplace_back());
      }
      if (!ok) break;
    }
    // end_seq gets ok, and its return value is the result, so a failed element's outcome passes
    // through it.
    return src.end_seq(ok);
  }

  template <class Out>
  static void write(Out& out, const std::vector<T, Allocator>& value) {
    out.begin_array();
    for (const auto& item : value) Codec<T>::write(out, item);
    out.end_array();
  }
};

namespace detail {

// Reads the entries of a JSON object into a string-keyed map; `put(key,
// value)` stores one (a later duplicate replaces the earlier value).
template <class T, class Src, class Put>
bool read_entries(Src& src, Put put) {
  if (!src.begin_map(Expected{"a map"})) return false;
  bool ok = true;
  for (;;) {
    bool more = false;
    std::string_view key;
    if (!src.next_key(more, key)) {
      ok = false;
      break;
    }
    if (!more) break;
    // The key is copied now because the view may not survive the value read that follows.
    std::string owned_key(key);
    T item{};
    // begin_value must precede each value read; a failure in either ends the loop with ok false.
    if (!src.begin_value() || !Codec<T>::read(src, item)) {
      ok = false;
      break;
    }
    put(std::move(owned_key), std::move(item));
  }
  return src.end_map(ok);
}

template <class T, class Out, class Entries>
void write_entries(Out& out, const Entries& entries) {
  // Entries are written in the container's iteration order, which for std::map is sorted by
  // Compare.
  out.begin_object();
  for (const auto& [key, item] : entries) {
    out.key(key);
    Codec<T>::write(out, item);
  }
  out.end_object();
}

}  // namespace detail

template <class T, class Compare, class Allocator>
struct Codec<std::map<std::string, T, Compare, Allocator>> {
  using Map = std::map<std::string, T, Compare, Allocator>;

  template <class Src>
  static bool read(Src& src, Map& out) {
    // Unlike the vector codec, the map is cleared before begin_map runs, so a non-object input
    // leaves it empty.
    out.clear();
    // insert_or_assign keeps the last of repeated keys: {"a":1,"a":2} stores a = 2.
    return detail::read_entries<T>(src, [&out](std::string key, T item) { out.insert_or_assign(std::move(key), std::move(item)); });
  }
  template <class Out>
  static void write(Out& out, const Map& value) {
    detail::write_entries<T>(out, value);
  }
};

template <class T>
struct Codec<OrderedMap<T>> {
  template <class Src>
  static bool read(Src& src, OrderedMap<T>& out) {
    out.clear();
    // As with std::map, a repeated key replaces the value stored earlier.
    return detail::read_entries<T>(src, [&out](std::string key, T item) { out.insert_or_assign(std::move(key), std::move(item)); });
  }
  template <class Out>
  static void write(Out& out, const OrderedMap<T>& value) {
    detail::write_entries<T>(out, value);
  }
};

// Any JSON value, kept as parsed.
template <>
struct Codec<Value> {
  template <class Src>
  static bool read(Src& src, Value& out) {
    return src.read_value(out);
  }
  template <class Out>
  static void write(Out& out, const Value& value) {
    out.write_value(value);
  }
};

// Only `null`.
template <>
struct Codec<std::monostate> {
  template <class Src>
  static bool read(Src& src, std::monostate&) {
    // Only null is accepted, as checked by read_unit; the monostate carries no data to fill.
    return src.read_unit(Expected{"unit"});
  }
  template <class Out>
  static void write(Out& out, std::monostate) {
    out.write_null();
  }
};

}  // namespace brelto::json
