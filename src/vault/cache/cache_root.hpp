#pragma once
// Where the per-vault caches live (the note cache, the search index and the
// document cache): one per-user folder outside every vault.

#include <filesystem>

#include "base/result.hpp"

namespace brelto::vault::cache {

// The folder named by `brelto_cache_dir` (taken as it is), else
// `~/.brelto/cache` under the user's home, else the application cache
// folder recorded at start-up (`shell::APP_CACHE_ROOT`), else the relative
// `~/.brelto/cache` (a literal `~`). Worked out afresh on every call.
std::filesystem::path cache_root_dir();

// Creates the parent folder of `file` with its ancestors.
// "Failed to create cache directory {}: {}".
Status ensure_cache_parent_dir(const std::filesystem::path& file);

}  // namespace brelto::vault::cache
