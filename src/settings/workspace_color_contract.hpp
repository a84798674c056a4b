#pragma once
// The workspace colour contract built into the app: which colour names
// exist, which one is the default, and the app icon's colours for those
// that have them.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/record_fields.hpp"

namespace brelto::settings {

// Red, green, blue; in JSON an array of exactly three integers 0 to 255.
struct RgbColor {
  std::array<std::uint8_t, 3> rgb{};
  bool operator==(const RgbColor&) const = default;
};

// The icon colour for each theme.
struct NativeIconPalette {
  RgbColor light;
  RgbColor dark;
  bool operator==(const NativeIconPalette&) const = default;
};

struct WorkspaceColorDefinition {
  // None: the colour has no icon palette.
  std::optional<NativeIconPalette> native_icon;
};

struct WorkspaceColorContract {
  std::string default_color;
  std::map<std::string, WorkspaceColorDefinition> colors;
};

// Parsed on first use, from any thread; stops the process when the built-in
// document does not parse.
const WorkspaceColorContract& workspace_color_contract();

Result<WorkspaceColorContract> parse_workspace_color_contract(std::string_view text);

// A `nativeIcon` value on its own: a palette, none (`null`), or an error.
Result<std::optional<NativeIconPalette>> parse_native_icon_palette(std::string_view text);

// The palette of `name` (a contract colour with one), or the default
// colour's. Stops the process when the default has no palette.
const NativeIconPalette& icon_palette_for(const WorkspaceColorContract& contract,
                                          const std::optional<std::string>& name);

}  // namespace brelto::settings

namespace brelto::json {

template <>
struct Codec<settings::RgbColor> {
  // The element codec is named through `Element` so it is looked up where
  // the codec is used, once record.hpp has declared it.
  template <class Src, class Element = std::uint8_t>
  static bool read(Src& src, settings::RgbColor& out) {
    if (!src.begin_seq(Expected{"an array of length 3"})) return false;
    std::size_t count = 0;
    bool ok = true;
    while (ok) {
      bool more = false;
      if (!src.next_element(more)) {
        ok = false;
        break;
      }
      if (!more) break;
      if (count == 3) {
        ok = src.fail("invalid length 4, expected an array of length 3");
        break;
      }
      Element value = 0;
      if (!Codec<Element>::read(src, value)) {
        ok = false;
        break;
      }
      out.rgb[count++] = value;
    }
    if (ok && count < 3) {
      ok = src.fail_deferred("invalid length " + std::to_string(count) + ", expected an array of length 3");
    }
    return src.end_seq(ok) && ok;
  }
  template <class Out>
  static void write(Out& out, const settings::RgbColor& value) {
    out.begin_array();
    for (auto c : value.rgb) out.write_u64(c);
    out.end_array();
  }
};

template <>
struct Record<settings::NativeIconPalette> {
  using S = settings::NativeIconPalette;
  static constexpr std::string_view name = "NativeIconPalette";
  static constexpr auto fields = std::tuple{field("light", &S::light), field("dark", &S::dark)};
};

template <>
struct Record<settings::WorkspaceColorDefinition> {
  using S = settings::WorkspaceColorDefinition;
  static constexpr std::string_view name = "WorkspaceColorDefinition";
  static constexpr auto fields = std::tuple{field("nativeIcon", &S::native_icon)};
};

template <>
struct Record<settings::WorkspaceColorContract> {
  using S = settings::WorkspaceColorContract;
  static constexpr std::string_view name = "WorkspaceColorContract";
  static constexpr auto fields = std::tuple{field("default", &S::default_color), field("colors", &S::colors)};
};

}  // namespace brelto::json
