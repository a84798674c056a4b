/*
 * Checks colour names against the keys of the built-in colour contract, which is parsed on first
 * use.
 */
#include "settings/workspace_colors.hpp"

#include "base/text.hpp"
#include "settings/workspace_color_contract.hpp"
#include "text/unicode.hpp"

namespace brelto::settings {

bool is_workspace_color(std::string_view name) {
  const auto& colors = workspace_color_contract().colors;
  return colors.find(std::string(name)) != colors.end();
}

std::optional<std::string> trimmed_ascii_lowercase(std::string_view text) {
  std::string lowered = ascii_lowercase(text::trim_white_space(text));
  // Membership is checked after trimming and lowering, so " RED " passes as "red".
  if (!is_workspace_color(lowered)) return std::nullopt;
  return lowered;
}

}  // namespace brelto::settings
