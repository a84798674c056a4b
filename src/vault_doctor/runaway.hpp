#pragma once
// Runaway escapes: hundreds of backslashes piled up in front of a character
// Markdown escapes. This module tells a pathological text, plans the spans
// that can be collapsed without losing a visible character, applies a plan
// and checks the result before anything is written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "note_file/tripwire.hpp"
#include "vault_doctor/journal.hpp"

namespace brelto::vault_doctor {

// A text is pathological from these values on (each one alone suffices).
inline constexpr std::uint64_t kPathologicalEscapeRun = 512;
inline constexpr std::uint64_t kPathologicalRepeatRun = 4096;
inline constexpr std::uint64_t kPathologicalLineLength = 262144;

bool is_pathological(const note_file::TextRunMetrics& health);

// The runaway escapes of `text` in text order: every run of 512 or more
// backslashes directly followed by one of * [ ] _ ` ~ becomes one span that
// keeps a single backslash. None when there is no such run.
std::optional<std::vector<Span>> detect_runaway_spans(std::string_view text);

// The original with each span's byte range replaced by its `kept` text.
// The plan must be ascending, non-overlapping and cut at character
// boundaries, as detect_runaway_spans gives it.
std::string apply_repair_plan(std::string_view original, const std::vector<Span>& plan);

// Refuses an empty plan, a candidate equal to the original, a candidate that
// is not exactly the plan applied to the original, and a candidate that is
// still pathological.
Status verify_repair_candidate(std::string_view original, std::string_view candidate,
                               const std::vector<Span>& plan);

// "runaway-escape at 12 (-599 chars), runaway-escape at 1040 (-799 chars)".
std::string describe_repair_plan(const std::vector<Span>& plan);

}  // namespace brelto::vault_doctor
