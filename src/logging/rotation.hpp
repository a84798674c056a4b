#pragma once
// Rotation of brelto.log inside its folder.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "logging/log_line.hpp"

namespace brelto::logging {

inline constexpr std::string_view kLogFileName = "brelto.log";
// The folder keeps at most this many rotated files.
inline constexpr std::size_t kKeptRotatedLogFiles = 5;

// Names of the rotated files in `folder` ("brelto_" ... ".log"), oldest
// first by the date and time in the name, then by the counter of later
// files of the same second ("brelto_<date>_<time>_<n>.log"). Names without
// a well-formed date come first, in name order.
std::vector<std::string> rotated_log_files(const std::filesystem::path& folder);

// Deletes the oldest rotated files until one less than the maximum remain,
// then moves brelto.log to its rotated name for `now`; when that second
// already has rotated files, the name gets the next counter. No existing
// file is ever replaced. Errors are ignored.
void rotate_log_file(const std::filesystem::path& folder, const LocalTime& now);

}  // namespace brelto::logging
