#pragma once
// The last check before a note is written: refuses runaway growth, either a
// very long run of backslashes before a character Markdown escapes or one
// character repeated tens of thousands of times, that the text on disk did
// not already have at half the size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelto::note_file {

struct TextRunMetrics {
  std::uint64_t bytes = 0;
  std::uint64_t chars = 0;               // Unicode scalar values
  std::uint64_t max_line_len = 0;        // in characters; lines end at LF
  std::uint64_t longest_run = 0;         // of one character, LF included
  std::string run_char;                  // that character; empty for the empty text
  std::uint64_t runaway_escape_run = 0;  // backslashes before * [ ] _ ` ~
};

struct TripwireRefusal {
  std::string rule;    // "escape-explosion" or "repeat-explosion"
  std::string detail;  // compact JSON
};

inline constexpr std::size_t kTripwireSizeFloor = 512;
inline constexpr std::uint64_t kTripwireEscapeLimit = 512;
inline constexpr std::uint64_t kTripwireRepeatLimit = 65536;
inline constexpr std::string_view kTripwireMarker = "brelto_tripwire:";

TextRunMetrics measure_text_runs(std::string_view text);

// None when the write may go ahead. `old_text` is the note on disk, or none
// when there is none to compare with.
std::optional<TripwireRefusal> check_write_tripwire(std::optional<std::string_view> old_text,
                                                    std::string_view new_text);

// "brelto_tripwire: {rule} {detail}", the writers' error text for a refusal.
std::string tripwire_error_text(const TripwireRefusal& refusal);

}  // namespace brelto::note_file
