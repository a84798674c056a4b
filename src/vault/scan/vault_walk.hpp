#pragma once
// The walk over a vault folder shared by the scans: depth first, each
// folder's entries in the order the file system lists them, a folder's
// contents right where the folder stands in that order.
//
// - Entries whose name begins with "." are passed over, and a folder of such
//   a name is not entered (`.git`, `.brelto`, `.brelto-rename-txn`, ...),
//   unless the caller asks for them (WalkDotEntries::enter). The vault
//   folder itself is walked whatever its name.
// - What cannot be read (a folder that cannot be listed, a link that leads
//   nowhere) is dropped without a message, and so is a link whose target,
//   links resolved, lies outside the vault folder (walk_rules.hpp).
// - An entry whose name is not valid UTF-8 is dropped with a warning.
// - A folder that is already on the path from the vault folder down to it
//   (by device and inode) is not entered again, so links back to an
//   ancestor, or to the vault folder, end there.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brelto::vault {

enum class WalkLinks {
  // Links are followed: a link to a folder is walked into, a link to a file
  // counts as that file. Only regular files are visited.
  follow,
  // Links are not followed: every entry that is not a folder is visited
  // (files, links that stay inside the vault, other special files).
  ignore,
};

enum class WalkDotEntries {
  // Names beginning with "." are passed over: what the listings show.
  skip,
  // They are kept like any other name and their folders entered (the
  // link rewrite after a rename reaches the notes in `.trash` too).
  enter,
  // The same, but a `.git` entry is passed over: the repository's own
  // files hold no note, a large one holds many files, and no writer of
  // notes may touch them.
  enter_except_git,
};

// Calls `visit` with the vault folder joined with the names below it, for
// every file the walk keeps, in walk order.
void walk_vault_files(const std::filesystem::path& root, WalkLinks links,
                      const std::function<void(const std::filesystem::path&)>& visit,
                      WalkDotEntries dots = WalkDotEntries::skip);

// The same files' paths in walk order, as the native texts `visit` would
// be given: for a list of every file, which a path object per file would
// make several times larger.
std::vector<std::string> vault_file_paths(const std::filesystem::path& root, WalkLinks links,
                                          WalkDotEntries dots = WalkDotEntries::skip);

}  // namespace brelto::vault
