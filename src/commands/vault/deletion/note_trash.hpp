#pragma once
// Permanent removal of note files. Despite the name nothing is kept: the
// file goes with a plain unlink, never to a recycle bin or a folder of the
// vault. Each path is recorded as the app's own change before it goes, so
// the vault watcher reports the removal under `selfPaths`.
//
// Callers check the paths first (the active-vault boundary); these
// routines only refuse what is not there or not a file.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::commands {

// Removes one note file. "File does not exist: {}" when it cannot be
// examined, "Path is not a file: {}" for a folder or anything else that is
// not a regular file (links followed; a link itself is removed, never its
// target), "Failed to delete {}: {}" when the removal fails. Returns the
// path as text.
Result<std::string> trash_note_file(const std::filesystem::path& path);

// Removes each path in turn and returns those actually removed, in input
// order. A missing path or a failed removal is logged and skipped; the
// call as a whole never fails.
std::vector<std::string> trash_note_files(const std::vector<std::string>& paths);

}  // namespace brelto::commands
