/*
 * Registers LogStatus with the JSON record layer under the name "LogStatus", mapping each of its
 * four members to a key of the same name, in member order.
 */
#pragma once
// LogStatus as a JSON record: {"enabled","level","directory","using_install_dir"}.

#include <string_view>
#include <tuple>

#include "json/record_fields.hpp"
#include "logging/log_state.hpp"

namespace brelto::json {

template <>
struct Record<logging::LogStatus> {
  using LogStatus = logging::LogStatus;
  static constexpr std::string_view name = "LogStatus";
  static constexpr auto fields = std::tuple{
      json::field("enabled", &LogStatus::enabled),
      json::field("level", &LogStatus::level),
      json::field("directory", &LogStatus::directory),
      json::field("using_install_dir", &LogStatus::using_install_dir),
  };
};

}  // namespace brelto::json
