/*
 * Validates milestone names, measures whole milliseconds on the steady clock from the start-up
 * instant, and keeps a list in which a milestone's first recording wins. When the environment
 * variable asks for it, a milestone is formatted as one JSON trace line.
 */
#include "startup_trace/startup_trace.hpp"

#include <algorithm>

#include "base/env_var.hpp"
#include "json/record.hpp"

namespace brelto::startup_trace {

bool is_valid_milestone_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

std::uint64_t elapsed_ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  // Guards the unsigned result: a `to` before `from` would otherwise give a negative count cast to
  // a huge value.
  if (to <= from) return 0;
  // duration_cast truncates, so 1999 microseconds give 1.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

StartupMilestone record_milestone(std::vector<StartupMilestone>& milestones,
                                  std::chrono::steady_clock::time_point started_at, std::string name,
                                  std::optional<std::uint64_t> renderer_elapsed_ms, std::optional<std::uint64_t> detail) {
  for (const auto& existing : milestones) {
    // A repeated name returns the stored milestone with its first timing and fields; the new
    // values are dropped.
    if (existing.name == name) return existing;
  }
  StartupMilestone added{std::move(name), elapsed_ms_between(started_at, std::chrono::steady_clock::now()),
                         renderer_elapsed_ms, detail};
  milestones.push_back(added);
  return added;
}

std::optional<std::string> trace_line_for(const StartupMilestone& milestone) {
  if (env_var_verbatim(std::string(kStartupTraceVariable)) != "1") return std::nullopt;
  return "brelto_startup_trace " + json::write_compact(milestone) + "\n";
}

}  // namespace brelto::startup_trace
