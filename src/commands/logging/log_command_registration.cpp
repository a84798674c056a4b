// Kept apart from the bodies so they build and test without the dispatcher.

#include "commands/logging/log_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "logging/log_status_record.hpp"

namespace brelto::commands {

void register_log_commands(dispatch::CommandRegistry& registry) {
  registry.add("apply_log_settings", {"enabled", "level"},
               [](bool enabled, std::string level) { return apply_log_settings(enabled, level); });
  registry.add("get_log_status", {}, [] { return get_log_status(); });
  registry.add("write_frontend_log", {"level", "message", "target"},
               [](std::string level, std::string message, std::optional<std::string> target) {
                 write_frontend_log(level, message, target);
               });
}

}  // namespace brelto::commands
