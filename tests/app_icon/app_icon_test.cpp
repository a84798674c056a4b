// The app icon: the tint rule pixel by pixel, the built-in artwork, the
// colour a window is drawn in, and the icon set on every window.

#include "app_icon/app_icon.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "app_icon/png_image.hpp"
#include "platform/headless_host.hpp"
#include "platform/headless_window.hpp"
#include "support/bare_app.hpp"

namespace brelto::app_icon {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Runs `tint_pixels` on a one-pixel RGBA buffer and reads the four bytes back, so the tint rule
// can be checked one pixel at a time.
Pixel tinted(Pixel pixel, const settings::RgbColor& color) {
  std::vector<std::uint8_t> rgba(pixel.begin(), pixel.end());
  tint_pixels(rgba, color);
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// The native icon palette of a named workspace colour, with `light` and `dark` variants chosen by
// theme in the tests below.
const settings::NativeIconPalette& palette(const char* name) {
  return *settings::workspace_color_contract().colors.at(name).native_icon;
}

// Uses libpng's simplified writer twice. The first call, with no buffer, only reports the size
// needed, and the second fills a buffer of that size. Row stride 0 lets libpng derive it from the
// width and the RGBA format.
std::string encode_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  png_image image;
  // The simplified API needs a zeroed `png_image` before the version and size are set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// A headless 100x100 window at scale 1.0 on the default monitors. It is shared, so a test keeps a
// handle and can read the window's snapshot after the app owns it.
std::shared_ptr<platform::HeadlessWindow> window(const char* label) {
  platform::WindowConfig config;
  config.label = label;
  config.width = 100;
  config.height = 100;
  return std::make_shared<platform::HeadlessWindow>(config, 1.0, std::make_shared<std::vector<platform::Monitor>>(
                                                                      platform::default_monitors()));
}

TEST(AppIconTint, RecoloursBluishPixelsAtTheirBrightness) {
  // Only colour is remapped and alpha is carried over: the half-transparent pixel keeps its 128.
  EXPECT_EQ(tinted({30, 60, 200, 255}, palette("red").light), (Pixel{180, 49, 49, 255}));
  EXPECT_EQ(tinted({30, 60, 200, 128}, palette("blue").dark), (Pixel{94, 129, 200, 128}));
  // The default blue in the light theme maps onto itself.
  EXPECT_EQ(tinted({21, 93, 255, 255}, palette("blue").light), (Pixel{21, 93, 255, 255}));
}

TEST(AppIconTint, LeavesEveryOtherPixelAsItIs) {
  const auto& color = palette("green").light;
  struct Case {
    Pixel pixel;
    bool changes;
  };
  // With the green light palette these rows pin the thresholds. Blue must exceed 100 (100 stays,
  // 101 changes), red may be at most 80 and green at most 86 (81 and 87 stay). Fully transparent,
  // grey, white and black pixels never change.
  const Case cases[] = {
      {{0, 0, 100, 255}, false}, {{0, 0, 101, 255}, true},  {{80, 0, 101, 255}, true},
      {{81, 0, 101, 255}, false}, {{0, 86, 101, 255}, true}, {{0, 87, 101, 255}, false},
      {{0, 0, 255, 0}, false},    {{128, 128, 128, 255}, false}, {{255, 255, 255, 255}, false},
      {{0, 0, 0, 255}, false},
  };
  for (const auto& c : cases) {
    // Components are cast to int because `uint8_t` would otherwise stream as characters.
    EXPECT_EQ(tinted(c.pixel, color) != c.pixel, c.changes)
        << int(c.pixel[0]) << "," << int(c.pixel[1]) << "," << int(c.pixel[2]) << "," << int(c.pixel[3]);
  }
  // The largest products stay in range.
  EXPECT_EQ(tinted({0, 0, 255, 1}, settings::RgbColor{{255, 255, 255}}), (Pixel{255, 255, 255, 1}));
}

// The built-in artwork must be 512x512 with every pixel either fully transparent or grey (r = g =
// b), which is why tinting it changes nothing.
TEST(AppIconArtwork, IsA512SquareOfNeutralAndTransparentPixels) {
  auto image = decode_png(embedded_app_icon_png());
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 512u);
  EXPECT_EQ(image->height, 512u);
  ASSERT_EQ(image->pixels.size(), 512u * 512u * 4u);
  for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
    const auto* p = &image->pixels[i];
    // The assert stops at the first bad pixel and reports its index (byte offset / 4).
    ASSERT_TRUE(p[3] == 0 || (p[0] == p[1] && p[1] == p[2])) << "pixel " << i / 4;
  }
  // Transparent in the corners, opaque in the middle.
  EXPECT_EQ(image->pixels[3], 0);
  // Alpha of row 256, column 20: (256 * 512 + 20) * 4 + 3 = 524371.
  EXPECT_EQ(image->pixels[(256 * 512 + 20) * 4 + 3], 255);
  // The artwork has nothing to tint.
  auto copy = image->pixels;
  tint_pixels(copy, palette("red").dark);
  EXPECT_EQ(copy, image->pixels);
}

TEST(AppIconPng, DecodesOtherFormsToRgbaAndRefusesGarbage) {
  // A 2x1 RGBA image survives a round trip byte for byte.
  auto decoded = decode_png(encode_png(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_FALSE(decode_png(""));
  EXPECT_FALSE(decode_png("not a png at all"));
  // The first 200 bytes of a valid PNG must also be refused, not only text that was never a PNG.
  std::string cut = std::string(embedded_app_icon_png()).substr(0, 200);
  EXPECT_FALSE(decode_png(cut));
}

// The launch arguments' colour wins. Otherwise the active vault's list entry decides, and a
// missing colour, unmatched path or unreadable list gives none.
TEST(AppIconColour, LaunchColourThenTheActiveVaultsEntryThenNone) {
  using vault_lifecycle::VaultInstanceArgs;
  using vault_lifecycle::VaultList;
  VaultList list;
  auto entry = [](const char* path, std::optional<std::string> colour) {
    vault_lifecycle::VaultListEntry e;
    e.label = path;
    e.path = path;
    e.color = std::move(colour);
    return e;
  };
  // "/v/work" is listed twice, green first. The expected green shows that the first entry for a
  // path counts.
  list.vaults = {entry("/v/work", "green"), entry("/v/home", std::nullopt), entry("/v/work", "red")};
  // Each case gets its own copy of the list, differing only in the active vault.
  auto with_active = [&](std::optional<std::string> active) {
    VaultList copy = list;
    copy.active_vault = std::move(active);
    return Result<VaultList>(copy);
  };
  struct Case {
    std::optional<VaultInstanceArgs> launch;
    Result<VaultList> list;
    std::optional<std::string> colour;
  };
  const Case cases[] = {
      {VaultInstanceArgs{"/v/x", "purple"}, with_active("/v/work"), "purple"},
      {VaultInstanceArgs{"/v/x", std::nullopt}, with_active("/v/work"), "green"},
      {std::nullopt, with_active("/v/work"), "green"},
      {std::nullopt, with_active("/v/home"), std::nullopt},
      {std::nullopt, with_active("/v/work/"), std::nullopt},
      {std::nullopt, with_active(std::nullopt), std::nullopt},
      {std::nullopt, Result<VaultList>(fail("unreadable")), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(workspace_color_from(c.launch, c.list), c.colour);
}

TEST(AppIconApply, SetsTheTintedIconOnEveryWindow) {
  // Artwork with a bluish pixel shows which palette was used.
  const std::vector<std::uint8_t> pixels = {30, 60, 200, 255, 128, 128, 128, 255};
  const std::string png = encode_png(2, 1, pixels);
  struct Case {
    const char* theme;
    std::optional<std::string> colour;
    Pixel first;
  };
  // " Purple " is matched after trimming and ignoring case. Unknown names ("pink", "gray", "teal")
  // and no colour all fall back to blue, and the theme picks the light or dark variant.
  const Case cases[] = {
      {"light", std::string(" Purple "), tinted({30, 60, 200, 255}, palette("purple").light)},
      {"dark", std::string("red"), tinted({30, 60, 200, 255}, palette("red").dark)},
      {"light", std::string("pink"), tinted({30, 60, 200, 255}, palette("blue").light)},
      {"dark", std::string("gray"), tinted({30, 60, 200, 255}, palette("blue").dark)},
      {"dark", std::string("teal"), tinted({30, 60, 200, 255}, palette("blue").dark)},
      {"light", std::nullopt, tinted({30, 60, 200, 255}, palette("blue").light)},
  };
  for (const auto& c : cases) {
    // A fresh app per case, with two windows, so an icon left over from one case cannot pass the
    // next.
    test_support::BareApp app;
    auto main = window("main");
    auto other = window("vault-2");
    app.add_window(main);
    app.add_window(other);
    ASSERT_TRUE(apply_app_icon_with(app, c.theme, c.colour, png));
    for (const auto& w : {main, other}) {
      auto icon = w->snapshot().icon;
      ASSERT_TRUE(icon);
      EXPECT_EQ(icon->width, 2u);
      EXPECT_EQ(icon->height, 1u);
      EXPECT_EQ((Pixel{icon->rgba[0], icon->rgba[1], icon->rgba[2], icon->rgba[3]}), c.first) << c.theme;
      EXPECT_EQ(std::vector<std::uint8_t>(icon->rgba.begin() + 4, icon->rgba.end()),
                (std::vector<std::uint8_t>{128, 128, 128, 255}));
    }
  }
}

TEST(AppIconApply, RefusesOtherThemeModesBeforeAnythingElse) {
  // Only the exact texts "light" and "dark" are accepted. A bad mode is refused before any icon is
  // decoded or set, and the error names the mode exactly as given.
  for (const char* mode : {"Dark", " dark", "light ", "", "system"}) {
    test_support::BareApp app;
    auto main = window("main");
    app.add_window(main);
    auto applied = apply_app_icon(app, mode);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), std::string("Unsupported app icon theme mode: ") + mode);
    EXPECT_FALSE(main->snapshot().icon);
  }
}

TEST(AppIconApply, ReportsDecodingAndWindowFailures) {
  test_support::BareApp app;
  auto main = window("main");
  app.add_window(main);
  // A decoding failure leaves every window without an icon.
  auto broken = apply_app_icon_with(app, "light", std::nullopt, "garbage");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Failed to decode app icon: ")) << broken.error();
  EXPECT_FALSE(main->snapshot().icon);

  // A window that takes no icon stops the call there.
  class NoIconWindow final : public platform::Window {
   public:
    // Every other member of the window succeeds and does nothing, while the icon setter is left to
    // the base class. The error checked below shows that it refuses.
    const std::string& label() const override { return label_; }
    Result<double> scale_factor() override { return 1.0; }
    Result<bool> is_fullscreen() override { return false; }
    Result<bool> is_maximized() override { return false; }
    Result<bool> is_minimized() override { return false; }
    Result<platform::PhysicalPosition> outer_position() override { return platform::PhysicalPosition{}; }
    Result<platform::PhysicalSize> inner_size() override { return platform::PhysicalSize{}; }
    Result<std::vector<platform::Monitor>> available_monitors() override { return std::vector<platform::Monitor>{}; }
    Status set_inner_size_logical(double, double) override { return {}; }
    Status set_outer_position_logical(double, double) override { return {}; }
    Status set_min_size_logical(double, double) override { return {}; }
    Status set_decorations(bool) override { return {}; }
    Status show() override { return {}; }
    Status hide() override { return {}; }
    Status unminimize() override { return {}; }
    Status set_focus() override { return {}; }
    Status update_webview_settings(const std::function<void(platform::WebViewSettings&)>&) override { return {}; }

   private:
    std::string label_ = "odd";
  };
  test_support::BareApp mixed;
  mixed.add_window(std::make_shared<NoIconWindow>());
  // The embedded artwork decodes, so the failure can only come from the window. Its message is
  // prefixed with "Failed to update window icon: ".
  auto refused = apply_app_icon_with(mixed, "dark", std::nullopt, embedded_app_icon_png());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to update window icon: this window has no icon");

  // No window at all: nothing to do, and no error.
  test_support::BareApp empty;
  EXPECT_TRUE(apply_app_icon(empty, "dark"));
}

}  // namespace
}  // namespace brelto::app_icon
