/*
 * Tests that `stop_ws_bridge_child` ends the child held in `WsBridgeChild::child`. Each child is a
 * `/bin/sh -c` script with piped stdin. Stopping must finish within a bounded time even when the
 * child ignores SIGTERM and end of input, and afterwards the optional is empty and the process is
 * reaped. Stopping a child that already exited, or stopping a second time, must also leave the
 * optional empty.
 */
#include "shell/desktop_runtime/ws_bridge_child.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace brelto::shell {
namespace {

using namespace std::chrono_literals;

// A failed spawn is reported with its error text before the result is dereferenced.
platform::ChildProcess start(const std::string& script) {
  platform::ProcessOptions launch;
  launch.argv = {"/bin/sh", "-c", script};
  launch.stdin_mode = platform::StdinMode::Pipe;
  auto child = platform::ChildProcess::spawn(launch);
  EXPECT_TRUE(child) << child.error();
  return std::move(*child);
}

TEST(WsBridgeChild, StopEndsAChildThatIgnoresTheRequest) {
  // With SIGPIPE ignored, a write into the pipe of a child that is gone fails with an error
  // instead of a signal that would end the test process.
  platform::ignore_sigpipe_process_wide();
  WsBridgeChild state;
  // Ignores SIGTERM and end of input: only the kill ends it.
  state.child = start("trap '' TERM; while :; do sleep 1; done");
  auto pid = state.child->pid();
  auto started = std::chrono::steady_clock::now();
  // The 300 ms grace is far below the 5 s bound checked next, so the kill has to follow the grace
  // rather than wait on the child.
  stop_ws_bridge_child(state, 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(state.child.has_value());
  // The child is gone and reaped.
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST(WsBridgeChild, StopTwiceAndStopOfAnEndedChildAreQuiet) {
  WsBridgeChild state;
  state.child = start("exit 0");
  // Gives the child time to exit on its own, so stop meets a child that has already ended.
  std::this_thread::sleep_for(50ms);
  stop_ws_bridge_child(state, 300ms);
  EXPECT_FALSE(state.child.has_value());
  stop_ws_bridge_child(state, 300ms);
  EXPECT_FALSE(state.child.has_value());
}

}  // namespace
}  // namespace brelto::shell
