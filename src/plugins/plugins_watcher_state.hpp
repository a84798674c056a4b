#pragma once
// Managed state of the plugins folder watcher: the running watcher, if
// any. Holding it keeps the watching alive; dropping it stops it.

#include <memory>
#include <string_view>

namespace brelto::plugins {

class RunningPluginsWatcher;

struct PluginsWatcherState {
  static constexpr std::string_view state_name = "PluginsWatcherState";
  std::shared_ptr<RunningPluginsWatcher> watcher{};
};

}  // namespace brelto::plugins
