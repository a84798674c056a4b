#pragma once
// The running MCP bridge child, if any, and how it is stopped. The bridge
// itself is started by the MCP bridge subsystem (`start_ws_bridge`).

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/process.hpp"

namespace brelto::shell {

struct WsBridgeChild {
  static constexpr std::string_view state_name = "WsBridgeChild";
  std::optional<platform::ChildProcess> child;
};

// How long a bridge child may take to end after it was asked to stop
// before it is killed.
inline constexpr std::chrono::milliseconds kBridgeStopGrace{3000};

// Takes the child out of the state and ends it: a terminate request, end
// of file on its stdin, a wait of at most `grace`, then a kill. Logs
// "ws-bridge child process stopped" when there was a child; does nothing
// otherwise. The caller holds the state's lock.
void stop_ws_bridge_child(WsBridgeChild& state, std::chrono::milliseconds grace = kBridgeStopGrace);

}  // namespace brelto::shell
