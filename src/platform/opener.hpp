#pragma once
// Showing paths in the system file manager.
//
// On Linux both operations run `xdg-open` on a folder: a folder is opened
// itself, an item by opening the folder that holds it (xdg-open cannot
// select an item, and the desktop's own ways of doing that are not
// everywhere). The program comes from the environment variable
// BRELTO_OPENER when it is set and not empty, which lets tests put a
// recording script in its place. The program gets an argument vector, never
// a shell line, so nothing in a path is interpreted.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

inline constexpr const char* kOpenerEnvironmentVariable = "BRELTO_OPENER";
inline constexpr const char* kDefaultOpener = "xdg-open";

// BRELTO_OPENER, else "xdg-open".
std::string opener_program();

// The argument vectors the two operations run. Relative paths are made
// absolute first, so no argument can be taken for an option.
std::vector<std::string> open_path_command(const std::filesystem::path& folder);
std::vector<std::string> reveal_item_command(const std::filesystem::path& item);

// Shows the folder in the file manager.
Status open_path(const std::filesystem::path& folder);
// Shows the folder that contains `item`.
Status reveal_item_in_dir(const std::filesystem::path& item);

}  // namespace brelto::platform
