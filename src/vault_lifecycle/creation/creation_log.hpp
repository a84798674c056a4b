#pragma once
// The log target of vault creation's commands (the seeds log under the
// guidance's own, `kConfigSeedLogTarget`).

#include <string_view>

namespace brelto::vault_lifecycle {

// The creation and location-browsing commands.
inline constexpr std::string_view kLifecycleCommandsLogTarget = "brelto_lib::commands::vault::lifecycle_cmds";

}  // namespace brelto::vault_lifecycle
