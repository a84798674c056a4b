#pragma once
// Where a configuration file is written and where it is read from.
//
// Choosing touches the file system (it may create root/namespace while
// probing) and swallows every error met on the way: a real problem shows
// when the caller reads or writes the path it was given.

#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.hpp"

namespace brelto::app_config {

// The write target: the first root whose candidate exists and opens for
// writing, or does not exist and whose namespace folder passes
// probe_dir_writable; else the candidate in the first root. An empty list
// gives an empty path.
std::filesystem::path select_config_root(std::span<const std::filesystem::path> roots, std::string_view file);

// The write target, or the error of app_config_roots.
Result<std::filesystem::path> resolve_app_config_file(std::string_view file);

// The one path to read: the write target's root first, then the others in
// order; the first candidate that exists, else the first of that order.
Result<std::filesystem::path> resolve_app_config_read_paths(std::string_view file);

}  // namespace brelto::app_config
