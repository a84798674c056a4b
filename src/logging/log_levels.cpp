/*
 * Maps between level names and log::Level through the single kLevelNames table.
 * configured_log_level compares names exactly, while parse_log_level trims and lower-cases its
 * text first.
 */
#include "logging/log_levels.hpp"

#include <array>
#include <utility>

#include "base/text.hpp"
#include "text/unicode.hpp"

namespace brelto::logging {
namespace {

constexpr std::array<std::pair<std::string_view, log::Level>, 5> kLevelNames{{
    {"error", log::Level::Error},
    {"warn", log::Level::Warn},
    {"info", log::Level::Info},
    {"debug", log::Level::Debug},
    {"trace", log::Level::Trace},
}};

}  // namespace

std::string configured_log_level(const std::optional<std::string>& logging_level) {
  // No trimming or lower-casing here, so "Info" or " info" give "trace".
  if (logging_level) {
    for (const auto& [name, level] : kLevelNames) {
      if (*logging_level == name) return std::string(name);
    }
  }
  return "trace";
}

log::Level parse_log_level(std::string_view text) {
  const std::string lowered = ascii_lowercase(text::trim_white_space(text));
  for (const auto& [name, level] : kLevelNames) {
    if (lowered == name) return level;
  }
  // Unknown or empty text gives Off, never an error.
  return log::Level::Off;
}

}  // namespace brelto::logging
