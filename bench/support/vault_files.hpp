#pragma once
// The files of a generated vault as the benchmarks see them from outside
// the app.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace brelto::bench {

// Every .md file outside dot folders and dot files, sorted.
std::vector<std::filesystem::path> notes_of(const std::filesystem::path& vault);

// Bytes of every regular file below `folder`.
std::uint64_t tree_bytes(const std::filesystem::path& folder);

// Appends a line, so the note's size and time change.
void touch_note(const std::filesystem::path& note);

}  // namespace brelto::bench
