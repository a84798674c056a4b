#pragma once
// The script texts the framework runs in every page before the page's own
// code: entry 0 publishes the global API object `window.__UI_HOST__` with
// its core namespaces; each later entry, when that object exists, adds one
// desktop plug-in's API to it as a read-only, non-enumerable property
// ("deepLink", "dialog", "log", "notification", "opener", "process",
// "updater"). Constant data of the executable: the record refers to it.

#include <cstddef>
#include <span>
#include <string_view>

namespace brelto::platform {

struct GlobalApiScript {
  std::string_view name;      // "core" or the plug-in's module name
  std::string_view property;  // what it publishes; empty for the core
  std::string_view text;      // ASCII, ending with a line feed
};

inline constexpr std::size_t kGlobalApiScriptCount = 8;

// In the order they run: the core first, then the plug-ins by module name.
std::span<const GlobalApiScript> global_api_scripts();

}  // namespace brelto::platform
