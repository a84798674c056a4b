/*
 * Turns file notifications under the plugins folder into throttled change events. start builds a
 * Shared block (root, emit callback, throttle, mutex, condition variable), subscribes a
 * FileWatcher whose callback forwards to handle on the watcher's thread, and starts the teller
 * thread running Shared::run. handle either tells a change at once or holds it in the throttle and
 * wakes the teller, which sleeps until the held change is due and then tells it. Both paths emit
 * while holding the mutex, so events never overlap. Destruction stops notifications first, then
 * the teller; start_plugins_watcher connects all this to the app and keeps it in
 * PluginsWatcherState.
 */
#include "plugins/plugins_watcher.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/core.h>

#include "json/value.hpp"
#include "log/log.hpp"
#include "plugins/plugin_install.hpp"
#include "plugins/plugin_manifest.hpp"
#include "plugins/plugins_watcher_state.hpp"
#include "text/utf8.hpp"

namespace brelto::plugins {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPluginsWatcherLogTarget = "brelto_lib::plugins_watcher";

// Access and Other events are not changes; every other kind counts.
bool counts_as_change(const platform::FsEvent& event) {
  return event.kind != platform::FsEventKind::Access && event.kind != platform::FsEventKind::Other;
}

}  // namespace

// Matches root against the front of path component by component, e.g. root /d/plugins with path
// /d/plugins/foo/a.js gives "foo", while /d/plugins itself or /d/other/x give none.
std::optional<std::string> plugin_id_for_path(const fs::path& root, const fs::path& path) {
  auto root_it = root.begin();
  auto path_it = path.begin();
  for (; root_it != root.end(); ++root_it, ++path_it) {
    // A trailing separator of the root is an empty last component.
    if (root_it->empty() && std::next(root_it) == root.end()) break;
    if (path_it == path.end() || *root_it != *path_it) return std::nullopt;
  }
  if (path_it == path.end()) return std::nullopt;
  const std::string first = path_it->string();
  // Empty names, names with the staging prefix and names that are not valid UTF-8 never become
  // plugin ids.
  if (first.empty() || first.starts_with(kStagingPrefix) || !text::is_utf8(first)) return std::nullopt;
  return first;
}

struct RunningPluginsWatcher::Shared {
  fs::path root;
  Emit emit;
  std::mutex mutex;
  std::condition_variable wake;
  PluginsChangeThrottle throttle;
  // Only changed under the mutex, so run cannot read it as false and then sleep past the notify
  // that follows.
  bool stopping = false;
  std::thread teller;

  Shared(fs::path r, Emit e, std::chrono::milliseconds quiet)
      : root(std::move(r)), emit(std::move(e)), throttle(quiet) {}

  // Tells held changes once their interval is over.
  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      auto due = throttle.due_at();
      if (!due) {
        wake.wait(lock);
        continue;
      }
      // Woken before the due time (a new held change or a stop): loop to read stopping and the due
      // time again; only on a timeout is the held change taken.
      if (wake.wait_until(lock, *due) == std::cv_status::no_timeout) continue;
      if (auto change = throttle.take_due(PluginsChangeThrottle::Clock::now())) emit(*change);
    }
  }
};

RunningPluginsWatcher::RunningPluginsWatcher(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

RunningPluginsWatcher::~RunningPluginsWatcher() {
  // The file watcher first: no notification comes in after this.
  watcher_.reset();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  if (shared_->teller.joinable()) shared_->teller.join();
}

void RunningPluginsWatcher::handle(const platform::FsNotification& notification) {
  const auto now = PluginsChangeThrottle::Clock::now();
  PluginsChangeThrottle::Change id;
  // An empty notification is a watching error, so id stays none and still goes to the throttle.
  if (notification) {
    if (!counts_as_change(*notification)) return;
    for (const auto& path : notification->paths) {
      // The first path that names a plugin decides the id; the remaining paths of this
      // notification are not looked at.
      if ((id = plugin_id_for_path(shared_->root, path))) break;
    }
  }
  // A watching error means changes were lost: the page hears of an unknown
  // change rather than nothing.
  std::lock_guard lock(shared_->mutex);
  if (auto now_told = shared_->throttle.on_change(std::move(id), now)) {
    shared_->emit(*now_told);
  } else {
    // The change was held, so the teller may be waiting with no due time or an older one and must
    // recompute it.
    shared_->wake.notify_all();
  }
}

Result<std::shared_ptr<RunningPluginsWatcher>> RunningPluginsWatcher::start(const fs::path& root, Emit emit,
                                                                            std::chrono::milliseconds quiet) {
  auto shared = std::make_shared<Shared>(root, std::move(emit), quiet);
  std::shared_ptr<RunningPluginsWatcher> running(new RunningPluginsWatcher(shared));
  auto* raw = running.get();
  // Declared after running, so on an early return this file watcher is destroyed first and no
  // callback can reach a destroyed RunningPluginsWatcher.
  auto watcher = platform::FileWatcher::create([raw](platform::FsNotification notification) {
    // The file watcher is destroyed first in ~RunningPluginsWatcher, so
    // `raw` outlives every call.
    raw->handle(notification);
  });
  if (!watcher) return fail(fmt::format("Failed to create the plugin watcher: {}", watcher.error()));
  if (auto watching = (*watcher)->watch(root, true); !watching) {
    return fail(fmt::format("Failed to watch {}: {}", root.string(), watching.error()));
  }
  // Started only once watching has succeeded; a change held before then is seen on the teller's
  // first due_at.
  shared->teller = std::thread([shared] { shared->run(); });
  running->watcher_ = std::move(*watcher);
  return running;
}

Status start_plugins_watcher(platform::AppHandle& app) {
  const auto& data = app.paths().app_data;
  if (!data || data->empty()) {
    return fail("could not resolve the app data directory: no per-user data folder is known");
  }
  const fs::path root = *data / kPluginsFolderName;
  std::error_code error;
  fs::create_directories(root, error);
  if (error) return fail(fmt::format("could not create the plugin directory {}: {}", root.string(), error.message()));

  platform::AppHandle* handle = &app;
  auto running = RunningPluginsWatcher::start(root, [handle](const PluginsChangeThrottle::Change& id) {
    json::Value payload = json::Value::object();
    // The payload is {"id": "<plugin>"} or {"id": null} when the change is not one plugin's.
    payload["id"] = id ? json::Value(*id) : json::Value(nullptr);
    if (auto sent = handle->emit_all(kPluginsChangedEvent, payload.dump()); !sent) {
      log::warn(kPluginsWatcherLogTarget, "Failed to emit {}: {}", kPluginsChangedEvent, sent.error());
    }
  });
  if (!running) return fail(std::move(running.error()));

  auto* state = app.states().find<PluginsWatcherState>();
  if (state == nullptr) return fail("the plugin watcher state is not managed");
  auto guard = state->lock();
  if (guard.poisoned()) return fail("Failed to lock the plugin watcher state");
  // A watcher started before stops as it is dropped.
  guard->watcher = std::move(*running);
  return {};
}

}  // namespace brelto::plugins
