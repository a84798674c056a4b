#pragma once
// Managed state of the plugins folder watcher. The watcher itself comes
// with the plugins subsystem; until then the state only ever holds none.

#include <string_view>

namespace brelto::plugins {

struct PluginsWatcherState {
  static constexpr std::string_view state_name = "PluginsWatcherState";
  bool watching = false;
};

}  // namespace brelto::plugins
