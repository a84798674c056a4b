#pragma once
// Managed state of the vault watchers: one entry per watched vault folder,
// in the order they were started, each with the windows that asked for it.
// The managed state's lock guards the list; dropping an entry stops its
// watcher and waits for its thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_watcher.hpp"

namespace brelto::platform {
class AppHandle;
}

namespace brelto::vault_watcher {

struct VaultWatcherEntry {
  std::unique_ptr<platform::FileWatcher> watcher;
  // The folder exactly as the page gave it.
  std::filesystem::path vault_path;
  // Never empty while the entry is listed.
  std::set<std::string> window_labels;
};

// Starts the doctor's sweep of a vault whose watcher was just created.
using DoctorSweepStarter = std::function<void(platform::AppHandle& app, const std::filesystem::path& vault)>;

struct VaultWatcherState {
  static constexpr std::string_view state_name = "VaultWatcherState";
  std::vector<VaultWatcherEntry> entries;
  // Unset: the doctor's own (`spawn_doctor_sweep_thread`). Tests count the
  // starts instead.
  DoctorSweepStarter start_doctor_sweep{};
};

}  // namespace brelto::vault_watcher
