#pragma once
// The app icon, recoloured for the theme and the vault's workspace colour
// and set on every window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/host.hpp"
#include "settings/workspace_color_contract.hpp"
#include "vault_lifecycle/vault_instance.hpp"
#include "vault_lifecycle/vault_list_record.hpp"

namespace brelto::app_icon {

// The built-in icon: a 512 x 512 RGBA PNG.
std::string_view embedded_app_icon_png();

// 0 for exactly "light", 1 for exactly "dark".
Result<int> theme_index(std::string_view theme_mode);

// Bluish, visible pixels become the palette colour at their brightness;
// every other pixel stays.
void tint_pixels(std::vector<std::uint8_t>& rgba, const settings::RgbColor& color);

// The colour the icon is drawn in: the launch colour of a per-vault window,
// else the colour of the active vault's entry in the vault list, else none.
std::optional<std::string> current_workspace_color();
std::optional<std::string> workspace_color_from(const std::optional<vault_lifecycle::VaultInstanceArgs>& launch,
                                                const Result<vault_lifecycle::VaultList>& list);

// Recolours the built-in icon for `theme_mode` and the current colour and
// sets it on every window.
Status apply_app_icon(platform::AppHandle& app, std::string_view theme_mode);

// The same with the colour given (tests, and callers that know it) and the
// image bytes to decode.
Status apply_app_icon_with(platform::AppHandle& app, std::string_view theme_mode,
                           const std::optional<std::string>& color, std::string_view png);

}  // namespace brelto::app_icon
