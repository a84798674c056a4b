#pragma once
// Bodies of the page commands apply_log_settings, get_log_status and
// write_frontend_log. None of them has an error of its own.

#include <optional>
#include <string>
#include <string_view>

#include "logging/log_state.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

inline constexpr std::string_view kFrontendLogTarget = "webview";

// Switches the global level (the parsed `level` when `enabled`, else off)
// and records `enabled` and the untouched `level` text in the log state.
// settings.json is left alone; the page saves its settings itself.
logging::LogStatus apply_log_settings(bool enabled, const std::string& level);

logging::LogStatus get_log_status();

// Writes one line of the page at `level` under `target` ("webview" when
// none), when logging is switched on and the level passes the global level.
void write_frontend_log(const std::string& level, const std::string& message,
                        const std::optional<std::string>& target);

// Adds the three bodies above to the dispatcher's registry.
void register_log_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
