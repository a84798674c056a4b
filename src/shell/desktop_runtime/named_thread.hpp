#pragma once
// Background threads started by the shell.

#include <functional>
#include <string>

namespace brelto::shell {

// Starts a detached thread named `name`. When it cannot be created, logs
// "Failed to start <name>: <error>" at warn level and does not run `body`.
void spawn_named_thread(const std::string& name, std::function<void()> body);

}  // namespace brelto::shell
