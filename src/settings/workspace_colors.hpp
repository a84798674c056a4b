#pragma once
// The workspace colour names a vault can carry, and the check every colour
// from the vault list or the command line passes.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brelto::settings {

// The colours of the workspace colour contract, in its order.
inline constexpr std::array<std::string_view, 8> kWorkspaceColorNames = {
    "red", "orange", "yellow", "green", "blue", "purple", "pink", "gray",
};
inline constexpr std::string_view kDefaultWorkspaceColor = "blue";

// Whether `name` is one of the contract's colours, compared exactly.
bool is_workspace_color(std::string_view name);

// `text` trimmed of Unicode white space with A-Z lowered, when that is a
// workspace colour name; none otherwise (" Blue " gives "blue", "teal" none).
std::optional<std::string> trimmed_ascii_lowercase(std::string_view text);

}  // namespace brelto::settings
