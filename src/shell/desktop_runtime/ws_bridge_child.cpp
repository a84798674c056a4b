#include "shell/desktop_runtime/ws_bridge_child.hpp"

#include "log/log.hpp"

namespace brelto::shell {

void stop_ws_bridge_child(WsBridgeChild& state, std::chrono::milliseconds grace) {
  if (!state.child) return;
  platform::ChildProcess child = std::move(*state.child);
  state.child.reset();
  // A child that has already ended makes the requests fail quietly and the
  // wait return at once; one that ignores the request is killed after the
  // grace period, so exit never hangs on it.
  platform::stop_gracefully(child, grace);
  log::info("brelto_lib::desktop_runtime", "ws-bridge child process stopped");
}

}  // namespace brelto::shell
