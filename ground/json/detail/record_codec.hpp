/*
 * Reads and writes structs described by Record<T>::fields, a tuple of descriptors giving a name, a
 * member pointer and flags. RecordLayout derives the field count, names, member types and Expected
 * text from it. read_record asks the source whether an object or an array comes. Fields are then
 * read by key or by position through index-sequence folds that map a runtime index to field I.
 * Fields that never came are settled afterwards. Writing emits the fields in declaration order and
 * drops skip-if-unset fields that hold no value.
 */
#pragma once
// Records: structs read from a JSON object (keys matched exactly, unknown
// ones skipped) or from an array of their values in field order, and written
// as an object with every field in order.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"
#include "json/detail/builtin_codecs.hpp"
#include "json/detail/messages.hpp"
#include "json/record_fields.hpp"

namespace brelto::json {

namespace detail {

template <class T>
struct RecordLayout {
  using Fields = std::remove_cvref_t<decltype(Record<T>::fields)>;
  static constexpr std::size_t size = std::tuple_size_v<Fields>;
  using Indices = std::make_index_sequence<size>;

  template <std::size_t I>
  static constexpr const auto& field() {
    return std::get<I>(Record<T>::fields);
  }
  template <std::size_t I>
  using member_t = typename std::remove_cvref_t<decltype(std::get<I>(Record<T>::fields))>::member_type;

  static constexpr auto names = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, size>{std::get<I>(Record<T>::fields).name...};
  }(Indices{});

  static constexpr Expected expected{"struct ", Record<T>::name};

  // The index of the field named `key`, or `size`. Keys mostly come in
  // field order, so the one after the previous match is tried first.
  static std::size_t find(std::string_view key, std::size_t hint) {
    // Take fields a, b, c with keys sent in that order: each lookup matches on its first
    // comparison. An out-of-order key falls back to the full scan, and an unknown key returns
    // size.
    if (hint < size && names[hint] == key) return hint;
    for (std::size_t i = 0; i < size; ++i) {
      if (names[i] == key) return i;
    }
    return size;
  }
};

template <class T, std::size_t I, class Src>
bool read_field(Src& src, T& out) {
  using Layout = RecordLayout<T>;
  return Codec<typename Layout::template member_t<I>>::read(src, out.*(Layout::template field<I>().member));
}

template <class T, class Src, std::size_t... I>
bool read_field_at(Src& src, T& out, std::size_t index, std::index_sequence<I...>) {
  bool ok = false;
  (void)((index == I && (ok = read_field<T, I>(src, out), true)) || ...);
  return ok;
}

// A field whose key never came.
template <class T, std::size_t I, class Src>
bool settle_missing(Src& src, T& out) {
  using Layout = RecordLayout<T>;
  constexpr const auto& f = Layout::template field<I>();
  // A defaulted field keeps whatever out already held, and an optional one is reset to empty. Any
  // other missing field fails with "missing field `name`".
  if constexpr (f.is_defaulted) {
    return true;
  } else if constexpr (is_optional_v<typename Layout::template member_t<I>>) {
    (out.*(f.member)).reset();
    return true;
  } else {
    return src.fail_deferred(missing_field_message(f.name));
  }
}

template <class T, class Src, std::size_t... I>
bool settle_all_missing(Src& src, T& out, const bool* seen, std::index_sequence<I...>) {
  // The && fold stops at the first missing field that fails, so only that field is reported.
  return ((seen[I] || settle_missing<T, I>(src, out)) && ...);
}

template <class T, class Src>
bool read_record_object(Src& src, T& out) {
  using Layout = RecordLayout<T>;
  // The extra slot keeps the array non-empty for a record with no fields.
  bool seen[Layout::size + 1] = {};
  std::size_t hint = 0;
  for (;;) {
    bool more = false;
    std::string_view key;
    if (!src.next_key(more, key)) return false;
    if (!more) break;
    const std::size_t index = Layout::find(key, hint);
    if (index == Layout::size) {
      // Unknown keys have their values skipped, so reading goes on at the next key.
      if (!src.begin_value() || !src.skip()) return false;
      continue;
    }
    // A repeated key fails before its second value is read.
    if (seen[index]) return src.fail_deferred(duplicate_field_message(key));
    seen[index] = true;
    hint = index + 1;
    if (!src.begin_value() || !read_field_at(src, out, index, typename Layout::Indices{})) return false;
  }
  // Missing fields are settled only after every key has been read, so an error inside a value is
  // reported first.
  return settle_all_missing(src, out, seen, typename Layout::Indices{});
}

// The element of field I in the array form; once the array has ended, only
// defaulted fields may follow.
template <class T, std::size_t I, class Src>
bool read_element(Src& src, T& out, bool& ended) {
  using Layout = RecordLayout<T>;
  // Once the array has ended, no more next_element calls are made. For a 3-field struct X read
  // from [1, 2] with the third field not defaulted, the error is "invalid length 2, expected
  // struct X with 3 elements". Elements beyond the last field are not consumed here.
  if (!ended) {
    bool more = false;
    if (!src.next_element(more)) return false;
    ended = !more;
  }
  if (ended) {
    if constexpr (Layout::template field<I>().is_defaulted) {
      return true;
    } else {
      return src.fail_deferred(record_length_message(I, Record<T>::name, Layout::size));
    }
  }
  return read_field<T, I>(src, out);
}

template <class T, class Src, std::size_t... I>
bool read_record_array(Src& src, T& out, std::index_sequence<I...>) {
  bool ended = false;
  // Fields are read in declaration order, and the fold stops at the first failure.
  return (read_element<T, I>(src, out, ended) && ...);
}

template <class T, class Src>
bool read_record(Src& src, T& out) {
  using Layout = RecordLayout<T>;
  bool as_array = false;
  if (!src.begin_record(Layout::expected, as_array)) return false;
  const bool ok = as_array ? read_record_array(src, out, typename Layout::Indices{}) : read_record_object(src, out);
  // end_record gets both the form and ok, and its result is the final one.
  return src.end_record(as_array, ok);
}

template <class T, std::size_t I, class Out>
void write_field(Out& out, const T& value) {
  using Layout = RecordLayout<T>;
  constexpr const auto& f = Layout::template field<I>();
  const auto& member = value.*(f.member);
  // An unset skip-if-unset field is left out entirely, its key included.
  if constexpr (f.is_skip_if_unset) {
    if (!member.has_value()) return;
  }
  out.key(f.name);
  Codec<typename Layout::template member_t<I>>::write(out, member);
}

template <class T, class Out, std::size_t... I>
void write_record(Out& out, const T& value, std::index_sequence<I...>) {
  out.begin_object();
  (write_field<T, I>(out, value), ...);
  out.end_object();
}

}  // namespace detail

template <record_type T>
struct Codec<T> {
  template <class Src>
  static bool read(Src& src, T& out) {
    return detail::read_record(src, out);
  }
  template <class Out>
  static void write(Out& out, const T& value) {
    detail::write_record(out, value, typename detail::RecordLayout<T>::Indices{});
  }
};

}  // namespace brelto::json
