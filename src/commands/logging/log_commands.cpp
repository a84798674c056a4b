/*
 * Bodies of the three logging commands, which keep the global log level and the recorded log
 * switch in step and read back the resulting state.
 */
#include "commands/logging/log_commands.hpp"

#include "log/log.hpp"
#include "logging/log_levels.hpp"

namespace brelto::commands {

logging::LogStatus apply_log_settings(bool enabled, const std::string& level) {
  log::set_global_level(enabled ? logging::parse_log_level(level) : log::Level::Off);
  logging::update_log_switch(enabled, level);
  return logging::read_log_state();
}

logging::LogStatus get_log_status() { return logging::read_log_state(); }

void write_frontend_log(const std::string& level, const std::string& message,
                        const std::optional<std::string>& target) {
  if (!logging::log_switched_on()) return;
  const log::Level parsed = logging::parse_log_level(level);
  // A parsed level ordered above the global level is dropped, as is Off, so a page line never
  // writes more verbosely than the app itself logs.
  if (parsed == log::Level::Off || parsed > log::global_level()) return;
  log::write(parsed, target ? std::string_view(*target) : kFrontendLogTarget, message);
}

}  // namespace brelto::commands
