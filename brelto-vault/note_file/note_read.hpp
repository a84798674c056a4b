#pragma once
// Reading single notes: bytes, UTF-8 text, text with content counts and read
// time, a content check, and a file's times.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "base/result.hpp"

struct statx;

namespace brelto::note_file {

// The whole content as UTF-8 text. Errors: "Failed to read {path}: {cause}",
// the cause "stream did not contain valid UTF-8" for other bytes.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// The whole content of a regular file holding valid UTF-8, opened without
// waiting (a FIFO where a note was cannot stall the reader). The error is the
// read's (`is_a_directory` for a folder), or `illegal_byte_sequence` for other
// bytes.
tl::expected<std::string, std::error_code> read_regular_utf8_file(const std::filesystem::path& path);

// Errors: "File does not exist: {}", "Path is not a file: {}", "Failed to read
// {}: {}".
Result<std::string> read_existing_file(const std::filesystem::path& path);

// `read_existing_file`, then "File is not valid UTF-8 text: {}". A byte-order
// mark stays in the text.
Result<std::string> read_note_text(const std::filesystem::path& path);

// True when the file holds exactly these bytes.
Result<bool> note_content_equals(const std::filesystem::path& path, std::string_view expected);

struct FileTimes {
  std::optional<std::int64_t> modified;  // Unix seconds; none before 1970
  std::optional<std::int64_t> created;   // none also where the system keeps no birth time
  std::uint64_t size = 0;
};

// One of those times as an entry carries it: none when unknown or negative.
inline std::optional<std::uint64_t> unix_seconds(const std::optional<std::int64_t>& time) {
  if (!time || *time < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*time);
}

// Follows links. Fails with "Failed to stat {}: {}".
Result<FileTimes> file_times(const std::filesystem::path& path);

// The times and size of a statx that asked for STATX_MTIME, STATX_BTIME and
// STATX_SIZE, as `file_times` gives them (for a caller that stats an open
// descriptor).
FileTimes file_times_of(const struct ::statx& info);

template <class Counts>
struct NoteWithStats {
  std::string content;
  Counts counts;
  std::uint64_t read_ms = 0;  // read, UTF-8 check and counting
};

// `read_note_text` and `count(text)`, timed together in whole milliseconds
// (truncated). The counter is the note content counter of the caller.
template <class CountFn>
auto read_note_with_stats(const std::filesystem::path& path, CountFn&& count)
    -> Result<NoteWithStats<std::decay_t<std::invoke_result_t<CountFn&, std::string_view>>>> {
  using Counts = std::decay_t<std::invoke_result_t<CountFn&, std::string_view>>;
  const auto started = std::chrono::steady_clock::now();
  auto text = read_note_text(path);
  if (!text) return tl::unexpected(text.error());
  Counts counts = count(std::string_view(*text));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  std::uint64_t read_ms = ms <= 0 ? 0 : static_cast<std::uint64_t>(ms);
  return NoteWithStats<Counts>{std::move(*text), std::move(counts), read_ms};
}

}  // namespace brelto::note_file
