#pragma once
// A private X server (Xvfb) on a display of its own, for tests of the X
// clipboard; `display()` is empty where Xvfb or xclip is not installed.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.hpp"

namespace brelto::test_support {

class XvfbServer {
 public:
  XvfbServer() {
    namespace fs = std::filesystem;
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xclip", X_OK) != 0) return;
    for (int display = 90 + static_cast<int>(::getpid() % 400); display < 1000; display += 7) {
      const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(display);
      if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(display) + "-lock")) continue;
      platform::ProcessOptions invocation;
      invocation.argv = {"/usr/bin/Xvfb", ":" + std::to_string(display), "-nolisten", "tcp", "-screen", "0", "640x480x24"};
      invocation.stdout_mode = platform::OutputMode::Null;
      invocation.stderr_mode = platform::OutputMode::Null;
      auto child = platform::ChildProcess::spawn(invocation);
      if (!child) return;
      // Waiting for the server's socket, not timing it.
      for (int wait = 0; wait < 400 && !fs::exists(socket); ++wait) {
        if (child->try_wait()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (fs::exists(socket) && !child->try_wait()) {
        server_.emplace(std::move(*child));
        display_ = ":" + std::to_string(display);
        return;
      }
    }
  }
  ~XvfbServer() {
    if (server_) platform::stop_gracefully(*server_, std::chrono::seconds(2));
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  std::optional<platform::ChildProcess> server_;
  std::string display_;
};

}  // namespace brelto::test_support
