/*
 * Records and reads startup milestones kept in the app's shared StartupTimingState, which each
 * command reaches through its lock. record_startup_milestone validates the name, records the
 * milestone under the lock, and then may write a trace line to stderr. The two getters read either
 * the milestones or the time since started_at.
 */
#include "commands/runtime/startup_trace_commands.hpp"

#include <unistd.h>

#include "dispatch/command_registry.hpp"
#include "startup_trace/startup_trace.hpp"

namespace brelto::commands {

namespace {

using startup_trace::StartupMilestone;
using startup_trace::StartupTimingState;

Result<StartupMilestone> record_startup_milestone(platform::AppHandle& app, std::string name,
                                                  std::optional<std::uint64_t> renderer_elapsed_ms,
                                                  std::optional<std::uint64_t> detail) {
  // An invalid name is refused before the lock is taken, so the state is untouched.
  if (!startup_trace::is_valid_milestone_name(name)) return fail(std::string(startup_trace::kInvalidMilestoneName));
  StartupMilestone recorded;
  {
    auto state = app.state<StartupTimingState>().lock();
    // A lock an earlier failure left poisoned is still used.
    if (state.poisoned()) state.clear_poison();
    // The milestone is recorded against started_at while the lock is held, so concurrent records
    // do not interleave.
    recorded = startup_trace::record_milestone(state->milestones, state->started_at, std::move(name),
                                               renderer_elapsed_ms, detail);
  }
  // Written after the lock is released; a missing stderr is not an error.
  if (auto line = startup_trace::trace_line_for(recorded)) (void)!::write(STDERR_FILENO, line->data(), line->size());
  return recorded;
}

}  // namespace

void register_startup_trace_commands(dispatch::CommandRegistry& registry) {
  registry.add("record_startup_milestone", {"name", "rendererElapsedMs", "detail"},
               [](const dispatch::CallContext& call, std::string name, std::optional<std::uint64_t> renderer,
                  std::optional<std::uint64_t> detail) {
                 return record_startup_milestone(call.app, std::move(name), renderer, detail);
               });
  registry.add("get_startup_trace", {}, [](const dispatch::CallContext& call) {
    auto state = call.app.state<StartupTimingState>().lock();
    if (state.poisoned()) state.clear_poison();
    // The lambda returns by value, so the page gets a copy of the milestones taken while the lock
    // was held.
    return state->milestones;
  });
  registry.add("get_startup_elapsed_ms", {}, [](const dispatch::CallContext& call) {
    auto state = call.app.state<StartupTimingState>().lock();
    if (state.poisoned()) state.clear_poison();
    // The elapsed time is read under the lock and counted from started_at to the moment of the
    // call.
    return startup_trace::elapsed_ms_between(state->started_at, std::chrono::steady_clock::now());
  });
}

}  // namespace brelto::commands
