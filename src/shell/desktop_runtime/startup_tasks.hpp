#pragma once
// The start-up thread `brelto-startup-tasks`: the guidance seeds of the
// `brelto` folder in the user's profile, when there is one.

#include <filesystem>
#include <optional>
#include <string_view>

namespace brelto::shell {

inline constexpr std::string_view kStartupTasksThread = "brelto-startup-tasks";
inline constexpr std::string_view kProfileVaultFolderName = "brelto";

// Starts the thread (joined before the application goes, as every named
// thread) when `<profile>/brelto` is a folder, links followed. True when it
// was started.
bool start_startup_tasks(const std::optional<std::filesystem::path>& profile);

}  // namespace brelto::shell
