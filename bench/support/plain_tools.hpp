#pragma once
// Plain tools run on a vault, as the yardstick the benchmarks print their
// figures against.

#include <cstddef>
#include <filesystem>

#include "base/result.hpp"

namespace brelto::bench {

// `find VAULT -name '*.md' -print0 | xargs -0 cat > /dev/null`, run as two
// child processes from argument vectors (find's list is handed to xargs
// once find is done). Returns the number of files cat read.
Result<std::size_t> cat_markdown_files(const std::filesystem::path& vault);

}  // namespace brelto::bench
