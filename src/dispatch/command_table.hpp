#pragma once
// The page's commands: every name the page may call, with the way each one
// runs. This table is the one place that fixes both.

#include <cstdint>
#include <span>
#include <string_view>

namespace brelto::dispatch {

enum class RunMode : std::uint8_t {
  Sync,          // on the event-loop thread, replying before the call returns
  Task,          // a task of the async runtime
  BlockingTask,  // a task whose work runs on the blocking pool, guarded there
};

struct CommandEntry {
  std::string_view name;
  RunMode mode;
};

std::span<const CommandEntry> command_table();

// Exact, case-sensitive lookup; null when the name is not a command.
const CommandEntry* find_command(std::string_view name);

}  // namespace brelto::dispatch
