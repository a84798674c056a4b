#pragma once
// pick_git_executable: the user points the app at a git program of their
// choice in the system's open-file dialog; the page gets the chosen path
// (and stores it in the settings itself, if it wants to).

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

// The error when the dialog's answer never came (there was no dialog, or it
// closed with the application).
inline constexpr std::string_view kFileDialogCancelled = "File dialog was cancelled";

// Shows an open-file dialog for one file, with no title, filter or starting
// folder, and hands `done` the chosen file's path, nothing when the user
// cancelled, or kFileDialogCancelled. Returns at once; `done` is called
// once, from whichever thread the answer comes on. Neither checks nor
// stores the file.
void pick_git_executable_path(platform::AppHandle& app,
                              std::function<void(Result<std::optional<std::string>>)> done);

void register_git_executable_command(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
