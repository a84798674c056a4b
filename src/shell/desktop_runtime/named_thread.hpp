#pragma once
// Background threads started by the shell.

#include <functional>
#include <string>

namespace brelto::shell {

// Starts a thread named `name` that the application waits for before it
// goes (`join_named_threads`): its body may use the application and the
// process's globals to its end. When it cannot be created, logs "Failed to
// start <name>: <error>" at warn level and does not run `body`.
void spawn_named_thread(const std::string& name, std::function<void()> body);

// Waits for every thread `spawn_named_thread` started; called once the
// event loop has ended, while the application still stands.
void join_named_threads();

}  // namespace brelto::shell
