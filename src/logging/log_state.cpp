/*
 * Keeps one optional LogState behind a mutex; every function takes the lock first, so a store, a
 * read, a switch update and the on-check never see a half-written state.
 */
#include "logging/log_state.hpp"

#include <mutex>
#include <optional>

namespace brelto::logging {
namespace {

std::mutex g_mutex;
std::optional<LogState> g_state;

}  // namespace

void store_log_state(LogState state) {
  std::lock_guard lock(g_mutex);
  g_state = std::move(state);
}

LogStatus read_log_state() {
  std::lock_guard lock(g_mutex);
  // Before the first store the reply is a fixed default, not an error.
  if (!g_state) return LogStatus{false, "trace", "", false};
  return LogStatus{g_state->enabled, g_state->level, g_state->directory.string(), g_state->using_install_dir};
}

void update_log_switch(bool enabled, std::string level) {
  std::lock_guard lock(g_mutex);
  if (!g_state) return;
  g_state->enabled = enabled;
  g_state->level = std::move(level);
}

bool log_switched_on() {
  std::lock_guard lock(g_mutex);
  return g_state && g_state->enabled;
}

}  // namespace brelto::logging
