/*
 * Recolours the built-in app icon for a theme and workspace colour and sets it on each open
 * window. The colour comes from the launch arguments, else from the active vault's list entry.
 * apply_app_icon_with decodes the PNG, picks the palette's light or dark colour, tints the pixels
 * once and builds a window icon from them per window.
 */
#include "app_icon/app_icon.hpp"

#include <algorithm>

#include "app_icon/png_image.hpp"
#include "settings/workspace_colors.hpp"
#include "vault_lifecycle/vault_instance.hpp"
#include "vault_lifecycle/vault_list.hpp"

namespace brelto::app_icon {

Result<int> theme_index(std::string_view theme_mode) {
  if (theme_mode == "light") return 0;
  if (theme_mode == "dark") return 1;
  return fail("Unsupported app icon theme mode: " + std::string(theme_mode));
}

// Skips any trailing partial pixel. A pixel is tinted only when alpha is nonzero, blue is at least
// 101, and blue exceeds 5/4 of red and 7/6 of green. The brightest channel scales each palette
// channel with rounding, and alpha is kept. Example: for palette 200 and brightest 128, (25600 +
// 127) / 255 gives 100.
void tint_pixels(std::vector<std::uint8_t>& rgba, const settings::RgbColor& color) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned r = rgba[i], g = rgba[i + 1], b = rgba[i + 2], a = rgba[i + 3];
    if (a == 0 || b < 101 || 4 * b <= 5 * r || 6 * b <= 7 * g) continue;
    const unsigned v = std::max({r, g, b});
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((color.rgb[c] * v + 127) / 255);
  }
}

std::optional<std::string> current_workspace_color() {
  auto launch = vault_lifecycle::vault_instance_launch_args();
  if (launch && launch->color) return launch->color;
  return workspace_color_from(launch, vault_lifecycle::read_vault_list());
}

std::optional<std::string> workspace_color_from(const std::optional<vault_lifecycle::VaultInstanceArgs>& launch,
                                                const Result<vault_lifecycle::VaultList>& list) {
  if (launch && launch->color) return launch->color;
  // A list that cannot be read counts as no colour.
  if (!list || !list->active_vault) return std::nullopt;
  // The first entry whose path equals the active vault decides, even when it has no colour.
  for (const auto& entry : list->vaults) {
    if (entry.path == *list->active_vault) return entry.color;
  }
  return std::nullopt;
}

Status apply_app_icon_with(platform::AppHandle& app, std::string_view theme_mode,
                           const std::optional<std::string>& color, std::string_view png) {
  auto theme = theme_index(theme_mode);
  if (!theme) return fail(theme.error());
  auto image = decode_png(png);
  if (!image) return fail("Failed to decode app icon: " + image.error());
  std::optional<std::string> name;
  if (color) name = settings::trimmed_ascii_lowercase(*color);
  const auto& palette = settings::icon_palette_for(settings::workspace_color_contract(), name);
  tint_pixels(image->pixels, *theme == 0 ? palette.light : palette.dark);
  // Windows that cannot be found are skipped. The first failure returns at once, and windows
  // already updated keep their new icon.
  for (const auto& label : app.window_labels()) {
    auto window = app.window(label);
    if (!window) continue;
    auto icon = platform::make_window_icon(image->pixels, image->width, image->height);
    if (!icon) return fail("Failed to update window icon: " + icon.error());
    if (auto set = window->set_icon(*icon); !set) return fail("Failed to update window icon: " + set.error());
  }
  return {};
}

Status apply_app_icon(platform::AppHandle& app, std::string_view theme_mode) {
  // The theme is checked before anything is read.
  if (auto theme = theme_index(theme_mode); !theme) return fail(theme.error());
  return apply_app_icon_with(app, theme_mode, current_workspace_color(), embedded_app_icon_png());
}

}  // namespace brelto::app_icon
