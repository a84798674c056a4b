/*
 * Finds the menu by casting the handle to MenuHost; a handle that is not a MenuHost yields null.
 */
#include "platform/menu.hpp"

#include "platform/host.hpp"

namespace brelto::platform {

std::shared_ptr<MenuEntry> app_menu(AppHandle& app) {
  auto* host = dynamic_cast<MenuHost*>(&app);
  return host ? host->app_menu() : nullptr;
}

}  // namespace brelto::platform
