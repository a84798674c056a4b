// The workspace colour contract built into the app and the reader of its
// icon palettes.

#include "settings/workspace_color_contract.hpp"

#include <gtest/gtest.h>

#include "settings/workspace_colors.hpp"

namespace brelto::settings {
namespace {

// Brace-initialises RgbColor's single channel array from three 8-bit values in the order given.
RgbColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return RgbColor{{r, g, b}}; }

TEST(WorkspaceColorContract, HoldsEveryColourWithItsPalette) {
  const auto& contract = workspace_color_contract();
  EXPECT_EQ(contract.default_color, "blue");
  // Eight colours, each paired with a light and a dark icon colour; pink and gray have none.
  const std::map<std::string, std::optional<NativeIconPalette>> expected = {
      {"red", NativeIconPalette{rgb(229, 62, 62), rgb(255, 138, 134)}},
      {"orange", NativeIconPalette{rgb(217, 115, 13), rgb(243, 161, 91)}},
      {"yellow", NativeIconPalette{rgb(214, 158, 46), rgb(242, 200, 107)}},
      {"green", NativeIconPalette{rgb(56, 161, 105), rgb(121, 216, 157)}},
      {"blue", NativeIconPalette{rgb(21, 93, 255), rgb(120, 164, 255)}},
      {"purple", NativeIconPalette{rgb(128, 90, 213), rgb(182, 156, 255)}},
      {"pink", std::nullopt},
      {"gray", std::nullopt},
  };
  // The size check together with the lookup per name proves the contract holds these eight names
  // and no others.
  ASSERT_EQ(contract.colors.size(), expected.size());
  for (const auto& [name, palette] : expected) {
    ASSERT_TRUE(contract.colors.count(name)) << name;
    EXPECT_EQ(contract.colors.at(name).native_icon, palette) << name;
  }
  // The colour names every other reader checks against are the contract's.
  for (auto name : kWorkspaceColorNames) EXPECT_TRUE(contract.colors.count(std::string(name))) << name;
  // Membership is exact and case-sensitive: "Blue" is refused here even though
  // trimmed_ascii_lowercase turns it into a valid name.
  EXPECT_FALSE(is_workspace_color("teal"));
  EXPECT_FALSE(is_workspace_color("Blue"));
}

// icon_palette_for returns the named colour's palette, or the default colour's when the name is
// absent, unknown, or a colour without a palette such as pink or gray.
TEST(WorkspaceColorContract, PaletteChoiceFallsBackToTheDefault) {
  const auto& contract = workspace_color_contract();
  const auto& blue = *contract.colors.at("blue").native_icon;
  EXPECT_EQ(icon_palette_for(contract, std::string("purple")), *contract.colors.at("purple").native_icon);
  EXPECT_EQ(icon_palette_for(contract, std::string("pink")), blue);
  EXPECT_EQ(icon_palette_for(contract, std::string("gray")), blue);
  EXPECT_EQ(icon_palette_for(contract, std::string("teal")), blue);
  EXPECT_EQ(icon_palette_for(contract, std::nullopt), blue);
}

TEST(NativeIconPaletteReader, ReadsObjectsArraysAndNull) {
  struct Case {
    const char* text;
    std::optional<NativeIconPalette> palette;
  };
  const NativeIconPalette p{rgb(1, 2, 3), rgb(4, 5, 255)};
  // A palette reads from an object with light and dark in either order, skipping unknown keys even
  // when they are nested, or from a two-element array of light then dark; null reads as no
  // palette.
  const Case cases[] = {
      {"null", std::nullopt},
      {R"({"light":[1,2,3],"dark":[4,5,255]})", p},
      {R"({"dark":[4,5,255],"light":[1,2,3]})", p},
      {R"({"light":[1,2,3],"extra":{"a":[1,{}]},"dark":[4,5,255]})", p},
      {R"([[1,2,3],[4,5,255]])", p},
  };
  for (const auto& c : cases) {
    auto read = parse_native_icon_palette(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(*read, c.palette) << c.text;
  }
}

TEST(NativeIconPaletteReader, RefusesWhatIsNotAPalette) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // Each channel must be an integer from 0 to 255: 256 and -1 are out of range, 12.5 has the wrong
  // type, and a string where a triple belongs fails the length check. A repeated light key is
  // refused even when both values agree.
  const Case cases[] = {
      {R"({"dark":[4,5,6]})", "missing field `light`"},
      {R"({})", "missing field `light`"},
      {R"({"light":[1,2,3]})", "missing field `dark`"},
      {R"({"light":[1,2,3],"light":[1,2,3],"dark":[4,5,6]})", "duplicate field `light`"},
      {R"([[1,2,3]])", "expected struct NativeIconPalette with 2 elements"},
      {R"("blue")", "expected struct NativeIconPalette"},
      {R"(7)", "expected struct NativeIconPalette"},
      {R"({"light":[1,2],"dark":[4,5,6]})", "invalid length 2, expected an array of length 3"},
      {R"({"light":[1,2,3,4],"dark":[4,5,6]})", "expected an array of length 3"},
      {R"({"light":[1,2,256],"dark":[4,5,6]})", "invalid value: integer `256`, expected u8"},
      {R"({"light":[1,2,-1],"dark":[4,5,6]})", "invalid value: integer `-1`, expected u8"},
      {R"({"light":[1,2,12.5],"dark":[4,5,6]})", "invalid type: floating point `12.5`, expected u8"},
      {R"({"light":"red","dark":[4,5,6]})", "expected an array of length 3"},
  };
  for (const auto& c : cases) {
    auto read = parse_native_icon_palette(c.text);
    ASSERT_FALSE(read) << c.text;
    // Only a fragment of each message is matched, so the surrounding wording may change without
    // breaking the case.
    EXPECT_NE(read.error().find(c.error_part), std::string::npos) << c.text << ": " << read.error();
  }
}

}  // namespace
}  // namespace brelto::settings
