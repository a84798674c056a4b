#pragma once
// Whole-file reads for the index and its notes, with the
// system's error text on failure.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::search_index::detail {

// The file's bytes; the error is the system's message.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace brelto::search_index::detail
