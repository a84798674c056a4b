/*
 * Reads a whole file and turns a failed read's error code into the system's message text.
 */
#include "search_index/index_file_io.hpp"

#include <utility>

#include "base/atomic_file.hpp"

namespace brelto::search_index::detail {

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return fail(errno_text(bytes.error().value()));
  return std::move(*bytes);
}

}  // namespace brelto::search_index::detail
