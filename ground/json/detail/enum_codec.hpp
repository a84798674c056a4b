#pragma once
// Unit enums: written as their name; read from the name, or from an object
// holding the name as its one key with `null`.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "json/codec.hpp"
#include "json/detail/messages.hpp"

namespace brelto::json {

template <class T>
concept unit_enum_type = std::is_enum_v<T> && requires {
  { Enum<T>::name } -> std::convertible_to<std::string_view>;
  Enum<T>::variants.size();
};

template <unit_enum_type T>
struct Codec<T> {
  static constexpr std::size_t count = Enum<T>::variants.size();
  static constexpr auto names = [] {
    std::array<std::string_view, count> out{};
    for (std::size_t i = 0; i < count; ++i) out[i] = Enum<T>::variants[i].second;
    return out;
  }();

  template <class Src>
  static bool read(Src& src, T& out) {
    std::string_view name;
    bool with_payload = false;
    if (!src.begin_variant(name, with_payload, Expected{"variant identifier"})) return false;
    for (const auto& [value, text] : Enum<T>::variants) {
      if (text == name) {
        out = value;
        return src.end_variant(with_payload);
      }
    }
    return src.fail(detail::unknown_variant_message(name, names.data(), names.size()));
  }

  // A value without a declared name has no text form; it is written as null.
  template <class Out>
  static void write(Out& out, T value) {
    for (const auto& [candidate, text] : Enum<T>::variants) {
      if (candidate == value) {
        out.write_string(text);
        return;
      }
    }
    out.write_null();
  }
};

}  // namespace brelto::json
