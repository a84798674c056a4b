#pragma once
// A cache file's whole content in one buffer that is never zero-filled
// first: the note cache of a large vault runs to megabytes, and a warm scan
// reads it every time.

#include <filesystem>
#include <optional>

#include "base/atomic_file.hpp"
#include "base/result.hpp"

namespace brelto::vault::cache {

using CacheBytes = FileBytes;

// The whole file; nothing when it does not exist; "Failed to read cache {}:
// {}" for any other failure.
Result<std::optional<CacheBytes>> read_cache_file(const std::filesystem::path& file);

}  // namespace brelto::vault::cache
