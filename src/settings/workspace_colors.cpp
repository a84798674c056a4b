#include "settings/workspace_colors.hpp"

#include <algorithm>

#include "app_config/white_space.hpp"
#include "base/text.hpp"

namespace brelto::settings {

bool is_workspace_color(std::string_view name) {
  return std::find(kWorkspaceColorNames.begin(), kWorkspaceColorNames.end(), name) != kWorkspaceColorNames.end();
}

std::optional<std::string> trimmed_ascii_lowercase(std::string_view text) {
  std::string lowered = ascii_lowercase(app_config::trim_white_space(text));
  if (!is_workspace_color(lowered)) return std::nullopt;
  return lowered;
}

}  // namespace brelto::settings
