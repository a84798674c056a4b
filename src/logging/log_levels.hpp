#pragma once
// Level names as the settings and the page give them.

#include <optional>
#include <string>
#include <string_view>

#include "log/log.hpp"

namespace brelto::logging {

// The start-up level name: `logging_level` when it is exactly "error",
// "warn", "info", "debug" or "trace", else "trace".
std::string configured_log_level(const std::optional<std::string>& logging_level);

// The level named by `text`, trimmed and ASCII-lower-cased; Off for any
// other text.
log::Level parse_log_level(std::string_view text);

}  // namespace brelto::logging
