#pragma once
// The names by which wikilinks refer to a note.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brelto::renames {

// The note's path below the vault with "/" separators and one final ".md"
// (exact case) removed: "projects/plan" for projects/plan.md, "" for the
// vault folder itself. A path outside the vault keeps its whole path
// (`normalize_path_key`, bytes that are not UTF-8 made U+FFFD), less the
// ".md".
std::string note_link_key(const std::filesystem::path& path, const std::filesystem::path& vault);

// The names a link to a renamed note may use, at most three, in this
// order, empty ones and repeats (byte for byte) left out: its old title,
// its old link key, and the last "/" segment of that key.
std::vector<std::string> link_target_names(std::string_view old_title, std::string_view old_link_key);

}  // namespace brelto::renames
