/*
 * Finds the tray host by a run-time cast of the application object, which gives null when that
 * object does not also derive from TrayHost.
 */
#include "platform/tray.hpp"

#include "platform/host.hpp"

namespace brelto::platform {

TrayHost* tray_host(AppHandle& app) { return dynamic_cast<TrayHost*>(&app); }

}  // namespace brelto::platform
