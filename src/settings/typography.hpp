#pragma once
// The page's font choice under the settings key `typography`: three font
// roles and a paragraph spacing. Readers and writers carry the values as
// given; ranges are applied by normalize_settings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record_fields.hpp"

namespace brelto::settings {

// One font role.
struct FontRoleSetting {
  std::optional<std::string> family;
  std::optional<float> size;
  std::optional<std::uint32_t> weight;

  bool operator==(const FontRoleSetting&) const = default;
};

struct TypographySetting {
  std::optional<FontRoleSetting> latin;
  std::optional<FontRoleSetting> cjk;  // Chinese, Japanese and Korean text
  std::optional<FontRoleSetting> mono;
  std::optional<float> paragraph_spacing;

  bool operator==(const TypographySetting&) const = default;
};

}  // namespace brelto::settings

template <>
struct brelto::json::Record<brelto::settings::FontRoleSetting> {
  using R = brelto::settings::FontRoleSetting;
  static constexpr std::string_view name = "FontRoleSetting";
  static constexpr auto fields = std::tuple{
      field("family", &R::family),
      field("size", &R::size),
      field("weight", &R::weight),
  };
};

template <>
struct brelto::json::Record<brelto::settings::TypographySetting> {
  using R = brelto::settings::TypographySetting;
  static constexpr std::string_view name = "TypographySetting";
  static constexpr auto fields = std::tuple{
      field("latin", &R::latin),
      field("cjk", &R::cjk),
      field("mono", &R::mono),
      field("paragraph_spacing", &R::paragraph_spacing),
  };
};
