#pragma once

#include <string_view>

namespace brelto::app_updater {

// The log target of the updater.
inline constexpr std::string_view kUpdaterLogTarget = "brelto_lib::app_updater";

}  // namespace brelto::app_updater
