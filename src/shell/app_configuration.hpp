#pragma once

#include "platform/app_context.hpp"

namespace brelto::shell {

// The application's configuration: window `main`, the identifier, the
// version and the deep-link scheme. Pure data.
platform::AppContext generate_app_context();

}  // namespace brelto::shell
