#include "shell/desktop_runtime/named_thread.hpp"

#include "log/log.hpp"
#include "platform/runtime.hpp"

namespace brelto::shell {

void spawn_named_thread(const std::string& name, std::function<void()> body) {
  if (auto error = platform::spawn_detached_thread(name, std::move(body))) {
    log::warn("brelto_lib::desktop_runtime", "Failed to start {}: {}", name, *error);
  }
}

}  // namespace brelto::shell
