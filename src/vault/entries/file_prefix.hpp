#pragma once
// The first bytes of a vault file, for the light note entry. Only regular
// files are read: a FIFO or a device under a note's name would block the
// builder or never end.

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace brelto::vault {

// At most `limit` bytes from the start of the file. The error is the cause
// alone ("No such file or directory", "Is a directory", "Not a regular
// file"); callers put their own words in front.
Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t limit);

// Nothing for a regular file or a folder (whose read fails on its own);
// "Not a regular file" for anything else that exists, which is never opened
// for reading.
Status refuse_special_file(const std::filesystem::path& path);

}  // namespace brelto::vault
