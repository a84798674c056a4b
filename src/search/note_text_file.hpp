#pragma once
// Reading a note file for the search: its whole text when it is UTF-8, and
// its creation and last-write times in whole seconds since 1970.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace brelto::search {

// None when the file cannot be opened or read, or is not UTF-8.
std::optional<std::string> read_note_text(const std::filesystem::path& path);

struct NoteFileTimes {
  // Absent when before 1970, unknown, or the metadata cannot be read.
  std::optional<std::uint64_t> created;
  std::optional<std::uint64_t> modified;
};

NoteFileTimes note_file_times(const std::filesystem::path& path);

}  // namespace brelto::search
