#pragma once
// The check of a file or folder name typed by the user.

#include <string_view>

#include "base/result.hpp"

namespace brelto::paths {

// Checks `name` after trimming Unicode white space: not empty, `.` or `..`;
// not ending in a space or a dot; no control character and none of
// `<>:"/\|?*`; no Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9)
// before the first dot. A refused name fails with a copy of `error`.
Status validate_file_name(std::string_view name, std::string_view error);

}  // namespace brelto::paths
