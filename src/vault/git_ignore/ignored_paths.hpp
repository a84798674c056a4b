#pragma once
// Which of a list of vault paths git ignores: one `git check-ignore` run per
// question, all paths on its standard input.

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "platform/process.hpp"

namespace brelto::vault {

// Git paths (see git_path.hpp) that git reported as ignored.
using GitIgnoredSet = std::unordered_set<std::string>;

// The candidates (vault-relative, any separator form) that git reports as
// ignored, in Git path form. Runs nothing for an empty list or when no
// `.gitignore` can apply; every failure (git missing, an exit code other
// than 0 and 1, a write error) gives the empty set. Paths travel NUL
// terminated both ways (`-z`), so any name matches, however git would
// quote it on a line.
GitIgnoredSet git_ignored_paths(const std::filesystem::path& vault, const std::vector<std::string>& candidates);

// Writes each path followed by a NUL byte to the child's stdin, stopping at
// the first write error, which it returns. The child's stdin is closed in
// every case, telling git the list is complete. The child's output is
// drained meanwhile, so a long list cannot deadlock against it.
Status write_check_ignore_input(const std::vector<std::string>& paths, platform::ChildProcess& child);

}  // namespace brelto::vault
