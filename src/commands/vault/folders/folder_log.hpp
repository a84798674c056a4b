#pragma once
// The log target of the folder commands.

#include <string_view>

namespace brelto::commands {

inline constexpr std::string_view kFoldersLogTarget = "brelto_lib::vault::folders";

}  // namespace brelto::commands
