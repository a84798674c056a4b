#pragma once
// Values setup records once, before any reader starts, and that stay for
// the life of the process.

#include <filesystem>

#include "base/once_cell.hpp"

namespace brelto::platform {

// The folder `brelto` under the application cache folder.
inline OnceCell<std::filesystem::path> APP_CACHE_ROOT;
// The application's bundled resources.
inline OnceCell<std::filesystem::path> RESOURCE_DIR;

}  // namespace brelto::platform
