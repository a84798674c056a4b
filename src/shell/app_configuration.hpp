#pragma once

#include "platform/app_context.hpp"

namespace brelto::shell {

// The application context from the constants of the build and the page
// files start-up hands in. A constant that does not parse throws: the
// context thread ends and start-up exits with code 101.
platform::AppContext build_app_context(platform::EmbeddedPageFiles page_files);

// `build_app_context` over the page build embedded in the executable.
platform::AppContext generate_app_context();

}  // namespace brelto::shell
