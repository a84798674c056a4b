#pragma once
// The log targets of vault creation.

#include <string_view>

namespace brelto::vault_lifecycle {

// The seeds written into a new vault.
inline constexpr std::string_view kCreationSeedLogTarget = "brelto_lib::vault::config_seed";
// The creation and location-browsing commands.
inline constexpr std::string_view kLifecycleCommandsLogTarget = "brelto_lib::commands::vault::lifecycle_cmds";

}  // namespace brelto::vault_lifecycle
