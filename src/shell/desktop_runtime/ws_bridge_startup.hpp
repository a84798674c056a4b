#pragma once
// The start-up thread `brelto-ws-bridge-startup`: one attempt to start the
// MCP bridge for the active vault of the vault list.

#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/host.hpp"

namespace brelto::shell {

inline constexpr std::string_view kWsBridgeStartupThread = "brelto-ws-bridge-startup";

// Starts (or restarts) the bridge child for a vault: "started", "stopped" or
// the error text.
using WsBridgeStart = std::function<Result<std::string>(platform::AppHandle&, const std::string& vault_path)>;

// Where the MCP bridge subsystem's `start_ws_bridge` goes. That subsystem is
// not built yet, so this is empty and the thread ends after its checks.
WsBridgeStart ws_bridge_start_hook();

// The thread's body: reads the vault list (a read error is logged and
// counts as no active vault), logs that nothing starts without an active
// vault, else calls `start` with the trimmed path and logs its error. One
// attempt, no retry; `app` is only handed to `start`.
void start_ws_bridge_at_startup(platform::AppHandle& app, const WsBridgeStart& start = ws_bridge_start_hook());

}  // namespace brelto::shell
