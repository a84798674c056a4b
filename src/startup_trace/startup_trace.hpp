#pragma once
// The start-up trace: the instant start-up began and the named milestones
// the page records against it. With `brelto_startup_trace` set to exactly
// "1" each recorded milestone is also written to standard error.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/record_fields.hpp"

namespace brelto::startup_trace {

struct StartupMilestone {
  std::string name;
  std::uint64_t elapsed_ms = 0;
  std::optional<std::uint64_t> renderer_elapsed_ms;
  std::optional<std::uint64_t> detail;
  bool operator==(const StartupMilestone&) const = default;
};

// Managed state; `started_at` never changes once start-up took it.
struct StartupTimingState {
  static constexpr std::string_view state_name = "StartupTimingState";
  std::chrono::steady_clock::time_point started_at;
  std::vector<StartupMilestone> milestones;
};

inline constexpr std::string_view kInvalidMilestoneName = "Invalid startup milestone name";
inline constexpr std::string_view kStartupTraceVariable = "brelto_startup_trace";

// 1 to 64 characters, each a to z or "_".
bool is_valid_milestone_name(std::string_view name);

// Whole milliseconds from `from` to `to`; 0 when `to` is earlier.
std::uint64_t elapsed_ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to);

// Adds the milestone unless one of that name exists (the first recording
// wins); the result is the milestone as it stands. The list is the state's,
// held under its lock by the caller.
StartupMilestone record_milestone(std::vector<StartupMilestone>& milestones,
                                  std::chrono::steady_clock::time_point started_at, std::string name,
                                  std::optional<std::uint64_t> renderer_elapsed_ms, std::optional<std::uint64_t> detail);

// "brelto_startup_trace {json}\n" when the variable is exactly "1", else nothing.
std::optional<std::string> trace_line_for(const StartupMilestone& milestone);

}  // namespace brelto::startup_trace

namespace brelto::json {
template <>
struct Record<startup_trace::StartupMilestone> {
  static constexpr std::string_view name = "StartupMilestone";
  static constexpr auto fields =
      std::tuple{field("name", &startup_trace::StartupMilestone::name),
                 field("elapsed_ms", &startup_trace::StartupMilestone::elapsed_ms),
                 field("renderer_elapsed_ms", &startup_trace::StartupMilestone::renderer_elapsed_ms),
                 field("detail", &startup_trace::StartupMilestone::detail)};
};
}  // namespace brelto::json
