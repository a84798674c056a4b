#pragma once
// Managed state of the running vault watcher. The watcher itself comes
// with the vault lifecycle subsystem; until then the state holds none.

#include <string_view>

namespace brelto::vault_watcher {

struct VaultWatcherState {
  static constexpr std::string_view state_name = "VaultWatcherState";
  bool watching = false;
};

}  // namespace brelto::vault_watcher
