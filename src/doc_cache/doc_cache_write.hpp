#pragma once
// Writing one document cache file: a fresh temporary file beside it,
// flushed to the disk, then renamed over it.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace brelto::doc_cache {

// Errors: "Failed to create {}: {}" (the folder or the temporary file),
// "Failed to write {}: {}" (the temporary file), "Failed to replace {}: {}"
// (the cache file). A failed write leaves no temporary file behind.
Status write_doc_cache_bytes(const std::filesystem::path& cache_file, std::string_view bytes);

}  // namespace brelto::doc_cache
