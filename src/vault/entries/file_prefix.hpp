#pragma once
// A vault file opened once for its note entry: its metadata taken from the
// open descriptor and its bytes read from it, so that building an entry
// costs one open, one stat and the reads. Only regular files are read: a
// FIFO or a device under a note's name would block the builder or never end.

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/atomic_file.hpp"
#include "base/result.hpp"
#include "note_file/note_read.hpp"

namespace brelto::vault {

struct OpenedFile {
  FileDescriptor fd;
  // As note_file::file_times gives them for the path (links followed).
  note_file::FileTimes times;
};

// Opens a regular file without waiting (a FIFO put there since the walk
// does not stall the open). The error is the cause alone ("No such file or
// directory", "Is a directory", "Not a regular file"); callers put their
// own words in front.
Result<OpenedFile> open_regular_file(const std::filesystem::path& path);

// Appends to `bytes` what follows the descriptor's offset, until the end
// or until `bytes` holds `limit` bytes. The size the open saw is only a
// hint: a file that grew since keeps being read up to the limit. The error
// is the system's.
Status read_more(const OpenedFile& file, std::string& bytes, std::size_t limit);

// Nothing for a regular file or a folder (whose read fails on its own);
// "Not a regular file" for anything else that exists, which is never opened
// for reading.
Status refuse_special_file(const std::filesystem::path& path);

}  // namespace brelto::vault
