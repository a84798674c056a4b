#pragma once
// The record codec: every record the system reads or writes (settings, the
// vault list, note entries, caches, window state, command arguments and
// replies) goes through here.
//
// Declaring a record (a struct with public members):
//
//   namespace brelto::json {
//   template <> struct Record<WindowFrame> {
//     static constexpr std::string_view name = "WindowFrame";
//     static constexpr auto fields = std::tuple{
//         field("x", &WindowFrame::x), field("y", &WindowFrame::y),
//         field("width", &WindowFrame::width).defaulted(),
//         field("monitor", &WindowFrame::monitor).skip_if_unset()};
//   };
//   }
//
// Declaring a unit enum, written as strings:
//
//   template <> struct Enum<CoordinateSpace> {
//     static constexpr std::string_view name = "CoordinateSpace";
//     static constexpr std::array variants{
//         std::pair{CoordinateSpace::Physical, std::string_view{"physical"}},
//         std::pair{CoordinateSpace::Logical, std::string_view{"logical"}}};
//   };
//
// Other forms get a Codec<T> of their own (codec.hpp). docs/record-codec.md
// has the rules and the message texts.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/codec.hpp"
#include "json/detail/builtin_codecs.hpp"
#include "json/detail/enum_codec.hpp"
#include "json/detail/record_codec.hpp"
#include "json/detail/text_source.hpp"
#include "json/detail/text_writer.hpp"
#include "json/detail/value_source.hpp"
#include "json/detail/value_writer.hpp"
#include "json/ordered_map.hpp"
#include "json/value.hpp"

namespace brelto::json {

// The whole text is one value of type T, then only JSON white space.
template <class T>
Result<T> read(std::string_view text) {
  detail::TextSource source(text);
  T out{};
  if (!Codec<T>::read(source, out) || !source.finish()) return fail(source.take_error());
  return out;
}

// One value of type T at the start of `text` (after white space); whatever
// follows it is left alone. On success `end` is the offset just after the
// value; on failure it is unchanged.
template <class T>
Result<T> read_prefix(std::string_view text, std::size_t& end) {
  detail::TextSource source(text);
  T out{};
  if (!Codec<T>::read(source, out)) return fail(source.take_error());
  end = source.offset();
  return out;
}

// A T from an already parsed value; the messages are those of `read`
// without a position.
template <class T>
Result<T> from_value(const Value& value) {
  detail::ValueSource source(value);
  T out{};
  if (!Codec<T>::read(source, out)) return fail(source.take_error());
  return out;
}

// Two spaces per level, "key": value, no trailing newline.
template <class T>
std::string write_pretty(const T& value) {
  detail::TextWriter writer(true);
  Codec<T>::write(writer, value);
  return writer.take();
}

// No white space at all.
template <class T>
std::string write_compact(const T& value) {
  detail::TextWriter writer(false);
  Codec<T>::write(writer, value);
  return writer.take();
}

template <class T>
Value to_value(const T& value) {
  detail::ValueWriter writer;
  Codec<T>::write(writer, value);
  return writer.take();
}

}  // namespace brelto::json
