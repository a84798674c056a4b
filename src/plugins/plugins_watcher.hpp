#pragma once
// The watcher of the plugins folder: every change below it (installs,
// updates, removals, edits by hand) becomes "plugins-changed" {"id"} to
// every window, the id of the plugin concerned or null, throttled to one
// event per quiet interval with the last change of a burst always told.
// Started once by setup; a second start replaces the running watcher.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/file_watcher.hpp"
#include "platform/host.hpp"
#include "plugins/plugins_change_throttle.hpp"

namespace brelto::plugins {

inline constexpr std::string_view kPluginsChangedEvent = "plugins-changed";

// The plugin a changed path belongs to: the first component below `root`,
// when it is not empty and does not begin with ".staging-"; none for the
// folder itself and for paths outside it.
std::optional<std::string> plugin_id_for_path(const std::filesystem::path& root, const std::filesystem::path& path);

// The running watcher: the file watcher and the thread that tells held
// changes when their quiet interval ends. Destroying it stops both.
class RunningPluginsWatcher {
 public:
  using Emit = std::function<void(const PluginsChangeThrottle::Change&)>;

  // Watches `root` recursively; `emit` tells the page.
  static Result<std::shared_ptr<RunningPluginsWatcher>> start(const std::filesystem::path& root, Emit emit,
                                                              std::chrono::milliseconds quiet = kPluginsQuietInterval);
  ~RunningPluginsWatcher();

  // One delivered notification (called on the file watcher's thread).
  void handle(const platform::FsNotification& notification);

 private:
  struct Shared;
  explicit RunningPluginsWatcher(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<platform::FileWatcher> watcher_;
};

// <app data>/plugins created and watched, the watcher kept in
// PluginsWatcherState; the error text says what failed.
Status start_plugins_watcher(platform::AppHandle& app);

}  // namespace brelto::plugins
