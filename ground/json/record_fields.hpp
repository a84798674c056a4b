#pragma once
// What a header needs to declare a record or a unit enum (`Record<T>`,
// `Enum<T>`, `field(...)`; see json/record.hpp for the forms), without the
// readers and writers or the JSON library: the files that read or write
// records include json/record.hpp.

#include <concepts>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "json/codec.hpp"

namespace brelto::json {

namespace detail {

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

}  // namespace detail

// One member of a record: its key and where it lives, plus options.
template <class Owner, class Member>
struct Field {
  using owner_type = Owner;
  using member_type = Member;

  std::string_view name;
  Member Owner::*member;
  bool is_defaulted = false;
  bool is_skip_if_unset = false;

  // A missing key (object form) or a missing trailing element (array form)
  // leaves the member's default instead of failing.
  constexpr Field defaulted() const {
    Field f = *this;
    f.is_defaulted = true;
    return f;
  }

  // The writer leaves the key out while the optional is empty.
  constexpr Field skip_if_unset() const
    requires detail::is_optional_v<Member>
  {
    Field f = *this;
    f.is_skip_if_unset = true;
    return f;
  }
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view name, Member Owner::*member) {
  return Field<Owner, Member>{name, member};
}

template <class T>
concept record_type = requires {
  { Record<T>::name } -> std::convertible_to<std::string_view>;
  std::tuple_size<std::remove_cvref_t<decltype(Record<T>::fields)>>::value;
};

}  // namespace brelto::json
