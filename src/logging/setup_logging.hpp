#pragma once
// Start-up of logging: choosing the log folder, installing the file sink,
// capping the chatty library targets and setting the global level.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "log/log.hpp"
#include "logging/log_state.hpp"

namespace brelto::logging {

// The two settings logging reads (unset when settings.json cannot be read).
struct LoggingSettings {
  std::optional<bool> logging_enabled;         // unset counts as true
  std::optional<std::string> logging_level;
};

// Where the log may go, in order of preference.
struct LogFolderCandidates {
  std::optional<std::filesystem::path> executable_dir;  // "logs" beside the executable
  std::optional<std::filesystem::path> app_log_dir;     // the application log folder
};

inline constexpr std::string_view kInstallLogFolderName = "logs";

// Targets of the window, web-view, HTTP, file-watch and I/O layers; they are
// never written above kLibraryTargetCap.
inline constexpr std::array<std::string_view, 5> kCappedLibraryTargets{
    "brelto_platform::window", "brelto_platform::webview", "brelto_platform::http",
    "brelto_platform::file_watcher", "brelto_platform::io",
};
inline constexpr log::Level kLibraryTargetCap = log::Level::Info;

// Chooses the first writable folder of the candidates, installs the file
// sink there and stores the log state. Without a usable folder no sink is
// installed, and the state says disabled with an empty folder.
Status setup_logging(const LoggingSettings& settings, const LogFolderCandidates& folders);

}  // namespace brelto::logging
