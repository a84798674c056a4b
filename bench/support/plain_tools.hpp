#pragma once
// Plain tools run on a vault, as the yardstick the benchmarks print their
// figures against.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::bench {

// `find VAULT -name '*.md' -print0 | xargs -0 cat > /dev/null`, run as two
// child processes from argument vectors (find's list is handed to xargs
// once find is done). Returns the number of files cat read.
Result<std::size_t> cat_markdown_files(const std::filesystem::path& vault);

// `find VAULT -name '*.md' -printf '%T@ %s\n' > /dev/null`: every note's
// time and size, which is what a warm scan needs to learn.
Status find_markdown_stamps(const std::filesystem::path& vault);

// `rg FLAGS -F -l TERM VAULT`; returns the number of files it listed.
// `rg_files_with(vault, term)` is `rg -i -F -l`; `{"-uu"}` reads every
// file, hidden and ignored ones too, and `{"-uu", "-j1"}` on one thread.
Result<std::size_t> rg_files_with(const std::filesystem::path& vault, const std::string& term,
                                  const std::vector<std::string>& flags = {"-i"});

}  // namespace brelto::bench
