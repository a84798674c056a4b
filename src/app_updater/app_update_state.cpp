#include "app_updater/app_update_state.hpp"

namespace brelto::app_updater {

void store_downloaded_update(platform::Managed<AppUpdateState>& state, DownloadedUpdate update) {
  auto held = state.lock();
  // The lock is held only for moves; a poisoned one holds nothing worth keeping.
  if (held.poisoned()) held.clear_poison();
  held->pending = std::move(update);
}

Result<std::optional<DownloadedUpdate>> take_downloaded_update(platform::Managed<AppUpdateState>& state) {
  auto held = state.lock();
  if (held.poisoned()) return fail("The downloaded update state is unusable");
  std::optional<DownloadedUpdate> taken;
  taken.swap(held->pending);
  return taken;
}

}  // namespace brelto::app_updater
