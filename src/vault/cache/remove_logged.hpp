#pragma once
// Deleting a file the cache no longer wants, where a failure is only worth
// a log line.

#include <filesystem>
#include <string_view>

namespace brelto::vault::cache {

// Deletes the file (never a folder). A file that is already gone is silent;
// any other failure is logged at warn: "Failed to remove {label} {path}: {}".
void remove_file_logged(const std::filesystem::path& file, std::string_view label);

}  // namespace brelto::vault::cache
