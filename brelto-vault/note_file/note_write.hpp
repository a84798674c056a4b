#pragma once
// Writing notes. Every write replaces the file atomically: a temp file in the
// note's folder, flushed and renamed over the note (through a symlink to its
// target, keeping the file's mode). A crash, a full disk or an I/O error
// leaves the old note or the new one, never a torn file.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

#include "base/result.hpp"

namespace brelto::note_file {

// Fails with "Parent directory does not exist: {}" (the parent folder) or
// "File is read-only: {}" (no write permission bit set).
Status check_note_target(const std::filesystem::path& write_path, const std::filesystem::path& caller_path);

// "Failed to {verb} note: the path is invalid on this platform. ..." for an
// invalid path, else "Failed to {verb} {path}: {cause}".
std::string note_write_error(std::string_view verb, const std::filesystem::path& caller_path, std::error_code error);

// Creates missing folders, checks the target, runs the write tripwire for
// texts of 512 bytes or more against the note on disk, then writes. A write
// refused with access denied is retried after 25, 50, 100 and 200 ms.
Status save_note_checked(const std::filesystem::path& path, std::string_view text);

// Stamps `_id`, `_date` and `_modified` into the text and writes a new note
// that must not exist yet ("File already exists: {}"). A failed create leaves
// no file behind.
Status create_note_file(const std::filesystem::path& path, std::string_view text);

// The bare atomic replacement of a note's content, without checks or
// retries, for the direct rewriters (frontmatter edits, title sync).
tl::expected<void, std::error_code> write_note_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace brelto::note_file
