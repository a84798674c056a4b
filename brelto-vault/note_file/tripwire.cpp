/*
 * Guards note writes against text that suddenly fills with long runs of one character, or long
 * backslash chains before Markdown markers. `measure_text_runs` scans a text once by code point.
 * It records sizes, line lengths, the longest same-character run and the longest backslash chain
 * before an escapable character. `check_write_tripwire` compares the new text's figures against
 * fixed limits and, when an old text exists, against twice the old figures. A refusal carries the
 * rule name and a compact JSON detail, which `tripwire_error_text` joins behind a marker.
 */
#include "note_file/tripwire.hpp"


#include <limits>

#include "json/record.hpp"
#include "text/utf8.hpp"

namespace brelto::note_file {
namespace {

// Figures of both texts for the refusal's JSON detail. The old ones are 0 when there was no old
// text.
struct RefusalDetail {
  std::string rule;
  std::uint64_t bytes_before = 0;
  std::uint64_t bytes_after = 0;
  std::uint64_t longest_run = 0;
  std::uint64_t runaway_escape_run = 0;
  std::uint64_t old_longest_run = 0;
  std::uint64_t old_runaway_escape_run = 0;
};

}  // namespace
}  // namespace brelto::note_file

namespace brelto::json {
// Gives the JSON writer the name, field names and field order of `RefusalDetail`, so
// `write_compact` can serialize it.
template <>
struct Record<note_file::RefusalDetail> {
  static constexpr std::string_view name = "RefusalDetail";
  static constexpr auto fields =
      std::tuple{field("rule", &note_file::RefusalDetail::rule),
                 field("bytes_before", &note_file::RefusalDetail::bytes_before),
                 field("bytes_after", &note_file::RefusalDetail::bytes_after),
                 field("longest_run", &note_file::RefusalDetail::longest_run),
                 field("runaway_escape_run", &note_file::RefusalDetail::runaway_escape_run),
                 field("old_longest_run", &note_file::RefusalDetail::old_longest_run),
                 field("old_runaway_escape_run", &note_file::RefusalDetail::old_runaway_escape_run)};
};
}  // namespace brelto::json

namespace brelto::note_file {
namespace {

bool escapable(char32_t c) { return c == '*' || c == '[' || c == ']' || c == '_' || c == '`' || c == '~'; }

// Saturates instead of wrapping, so a huge old figure cannot overflow into a small allowance.
std::uint64_t twice(std::uint64_t value) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return value > kMax / 2 ? kMax : value * 2;
}

TripwireRefusal refusal(std::string_view rule, const std::optional<TextRunMetrics>& before,
                        const TextRunMetrics& after) {
  RefusalDetail detail{std::string(rule),
                       before ? before->bytes : 0,
                       after.bytes,
                       after.longest_run,
                       after.runaway_escape_run,
                       before ? before->longest_run : 0,
                       before ? before->runaway_escape_run : 0};
  std::string json;
  // Any exception from serialization falls back to an empty JSON object, so building a refusal
  // never throws.
  try {
    json = json::write_compact(detail);
  } catch (...) {
    json = "{}";
  }
  return TripwireRefusal{std::string(rule), std::move(json)};
}

}  // namespace

TextRunMetrics measure_text_runs(std::string_view text) {
  TextRunMetrics metrics;
  metrics.bytes = text.size();
  std::uint64_t line = 0;
  std::uint64_t run = 0;
  char32_t previous = 0;
  std::size_t run_start = 0;
  std::size_t run_end = 0;
  std::size_t longest_start = 0;
  std::size_t longest_end = 0;
  std::uint64_t backslashes = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    // An ill-formed sequence counts as one character.
    const char32_t c = text::next_code_point(text, at).value_or(0xFFFD);
    // `chars` counts code points, and `line` counts code points without the LF.
    ++metrics.chars;
    if (c == '\n') {
      metrics.max_line_len = std::max(metrics.max_line_len, line);
      line = 0;
    } else {
      ++line;
    }
    // The `run > 0` test covers the first character: `previous` starts at 0, which a NUL character
    // would otherwise match.
    if (run > 0 && c == previous) {
      ++run;
    } else {
      // A run is compared only when it ends; the final run is settled after the loop.
      if (run > metrics.longest_run) {
        metrics.longest_run = run;
        longest_start = run_start;
        longest_end = run_end;
      }
      run = 1;
      run_start = start;
    }
    // `run_end` is the byte just past the current character, so the run spans the bytes
    // [run_start, run_end).
    run_end = at;
    previous = c;
    if (c == '\\') {
      ++backslashes;
    } else {
      // Trace: three backslashes and then `*` bring `backslashes` to 3, and the `*` raises
      // `runaway_escape_run` to at least 3. Backslashes before a character that is not escapable
      // are dropped without counting.
      if (escapable(c)) metrics.runaway_escape_run = std::max(metrics.runaway_escape_run, backslashes);
      backslashes = 0;
    }
  }
  metrics.max_line_len = std::max(metrics.max_line_len, line);
  if (run > metrics.longest_run) {
    metrics.longest_run = run;
    longest_start = run_start;
    longest_end = run_end;
  }
  if (metrics.longest_run > 0) {
    // The character itself: one code point, not the bytes of the whole run.
    std::size_t one = longest_start;
    // Decoding is bounded by `longest_end`. An ill-formed first sequence yields the bytes of
    // U+FFFD, matching the value the scan used for it.
    const std::optional<char32_t> c = text::next_code_point(text.substr(0, longest_end), one);
    metrics.run_char = c ? std::string(text.substr(longest_start, one - longest_start)) : std::string("\xEF\xBF\xBD");
  }
  return metrics;
}

std::optional<TripwireRefusal> check_write_tripwire(std::optional<std::string_view> old_text,
                                                    std::string_view new_text) {
  // Texts below the size floor are never refused, whatever their content.
  if (new_text.size() < kTripwireSizeFloor) return std::nullopt;
  const TextRunMetrics after = measure_text_runs(new_text);
  std::optional<TextRunMetrics> before;
  if (old_text) before = measure_text_runs(*old_text);
  // With an old text, a new figure must also reach twice the old one. For example, an old longest
  // run of 300 lets a new run of 599 through, while 600 is refused if it also meets
  // `kTripwireRepeatLimit`.
  const std::uint64_t old_escape = before ? twice(before->runaway_escape_run) : 0;
  const std::uint64_t old_repeat = before ? twice(before->longest_run) : 0;
  // The escape rule is checked first, so a text that breaks both rules is reported as
  // escape-explosion.
  if (after.runaway_escape_run >= kTripwireEscapeLimit && after.runaway_escape_run >= old_escape) {
    return refusal("escape-explosion", before, after);
  }
  if (after.longest_run >= kTripwireRepeatLimit && after.longest_run >= old_repeat) {
    return refusal("repeat-explosion", before, after);
  }
  return std::nullopt;
}

std::string tripwire_error_text(const TripwireRefusal& refusal) {
  // The message is the marker, the rule name and the JSON detail, separated by single spaces.
  return std::string(kTripwireMarker) + " " + refusal.rule + " " + refusal.detail;
}

}  // namespace brelto::note_file
