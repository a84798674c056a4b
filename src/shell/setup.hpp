#pragma once
// The one-time work once the event loop runs and window `main` exists.

#include "base/result.hpp"
#include "platform/host.hpp"

namespace brelto::shell {

// Records the configuration and cache roots, then runs setup(). An error
// stops the application.
Status setup_hook(platform::AppHandle& app);
Status setup(platform::AppHandle& app);

}  // namespace brelto::shell
