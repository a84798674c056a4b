#include "shell/desktop_runtime/named_thread.hpp"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "log/log.hpp"
#include "platform/runtime.hpp"

namespace brelto::shell {

namespace {

// The threads still to wait for. A detached one could still be at work
// while the process tears its globals down at exit (the log sink among
// them), and end there on freed memory.
struct NamedThreads {
  std::mutex mutex;
  std::vector<std::thread> running;
};

NamedThreads& named_threads() {
  // Never destroyed: a thread may start while the process exits.
  static auto* threads = new NamedThreads;
  return *threads;
}

}  // namespace

void spawn_named_thread(const std::string& name, std::function<void()> body) {
  auto thread = platform::start_named_thread(name, std::move(body));
  if (!thread) {
    log::warn("brelto_lib::desktop_runtime", "Failed to start {}: {}", name, thread.error());
    return;
  }
  const std::lock_guard lock(named_threads().mutex);
  named_threads().running.push_back(std::move(*thread));
}

void join_named_threads() {
  std::vector<std::thread> running;
  {
    const std::lock_guard lock(named_threads().mutex);
    running.swap(named_threads().running);
  }
  for (std::thread& thread : running) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
}

}  // namespace brelto::shell
