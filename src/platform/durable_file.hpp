#pragma once
// Files replaced whole or not at all: the new bytes go to a temporary file
// beside the target, are flushed to disk and renamed over the target, and
// the folder is flushed too. A crash at any point leaves the old or the new
// content, never a mix.
//
// Error texts are the OS cause alone ("No space left on device"); callers
// put their own words in front.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::platform {

struct DurableWriteOptions {
  // Permissions of a file that does not exist yet (0644 when unset). An
  // existing target keeps its own mode.
  std::optional<std::filesystem::perms> mode{};
  // Also serialise with writers in other processes, through an flock on
  // ".<name>.lock" beside the target (left in place for good: removing it
  // would let two writers lock different files).
  bool cross_process_lock = false;
};

// Replaces the content of `target` with `bytes`. A symlink is written
// through to the file at the end of its chain and stays a link. Writers of
// one file inside this process take turns. On failure the old content is
// untouched and no temporary file is left.
Status replace_file_durably(const std::filesystem::path& target, std::string_view bytes,
                            const DurableWriteOptions& options = {});

// A read-modify-write: takes the same locks as replace_file_durably, then
// asks `compose` for the new bytes and replaces the file with them. What
// `compose` reads (the stored file above all) cannot change before the
// rename. An error of `compose` is returned as it is and nothing is
// written. `compose` must not write `target` itself: the locks are held.
Status update_file_durably(const std::filesystem::path& target, const std::function<Result<std::string>()>& compose,
                           const DurableWriteOptions& options = {});

// The whole content of a file.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace brelto::platform
