#pragma once
// The commands that help the user find a place for a new vault: browsing
// folders, making one while browsing, checking a path, and the system's
// folder dialog.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::platform {
class AppHandle;
}
namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

inline constexpr std::string_view kVaultFolderDialogTitle = "Choose a folder for the new vault";
// The error when the dialog's answer never came (there was no dialog, or it
// closed with the application).
inline constexpr std::string_view kFolderDialogCancelled = "Folder dialog was cancelled";

// Shows the folder dialog titled kVaultFolderDialogTitle and hands `done`
// the chosen folder's path, nothing when the user cancelled, or
// kFolderDialogCancelled. Returns at once; `done` is called once, from
// whichever thread the answer comes on.
void pick_vault_folder_path(platform::AppHandle& app, std::function<void(Result<std::optional<std::string>>)> done);

// Registered by register_vault_creation_commands.
void register_vault_browse_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
