#include "vault_doctor/runaway.hpp"

#include <fmt/core.h>

namespace brelto::vault_doctor {
namespace {

// The characters a backslash escapes in Markdown, besides the backslash
// itself (a maximal run of backslashes is never followed by another one).
bool is_escapable(char c) {
  switch (c) {
    case '*':
    case '[':
    case ']':
    case '_':
    case '`':
    case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_pathological(const note_file::TextRunMetrics& health) {
  return health.runaway_escape_run >= kPathologicalEscapeRun || health.longest_run >= kPathologicalRepeatRun ||
         health.max_line_len >= kPathologicalLineLength;
}

std::optional<std::vector<Span>> detect_runaway_spans(std::string_view text) {
  // A backslash is one byte in UTF-8 and no byte of another character
  // equals it, so runs of backslash bytes are runs of backslash characters
  // and the byte after a run starts the character that follows it.
  std::vector<Span> spans;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '\\') {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < text.size() && text[at] == '\\') ++at;
    const std::size_t length = at - start;
    if (length >= kPathologicalEscapeRun && at < text.size() && is_escapable(text[at])) {
      spans.push_back(Span{start, at, length - 1, "\\", std::string(kRunawayEscapeReason)});
    }
  }
  if (spans.empty()) return std::nullopt;
  return spans;
}

std::string apply_repair_plan(std::string_view original, const std::vector<Span>& plan) {
  std::string result;
  result.reserve(original.size());
  std::size_t position = 0;
  for (const Span& span : plan) {
    result.append(original.substr(position, span.start - position));
    result.append(span.kept);
    position = span.end;
  }
  result.append(original.substr(position));
  return result;
}

Status verify_repair_candidate(std::string_view original, std::string_view candidate,
                               const std::vector<Span>& plan) {
  if (plan.empty()) return fail("a plan with no spans must never be committed");
  if (candidate == original) return fail("candidate is identical to the original");
  // The plan may come from anywhere: a span outside the original or out of
  // order cannot be the declared transformation.
  std::size_t position = 0;
  for (const Span& span : plan) {
    if (span.start < position || span.end < span.start || span.end > original.size()) {
      return fail("candidate is not exactly the declared transformation of the original");
    }
    position = span.end;
  }
  if (apply_repair_plan(original, plan) != candidate) {
    return fail("candidate is not exactly the declared transformation of the original");
  }
  const auto health = note_file::measure_text_runs(candidate);
  if (is_pathological(health)) {
    return fail(fmt::format("candidate is still pathological (longest_run={}, runaway_escape_run={}, max_line_len={})",
                            health.longest_run, health.runaway_escape_run, health.max_line_len));
  }
  return {};
}

std::string describe_repair_plan(const std::vector<Span>& plan) {
  std::string summary;
  for (const Span& span : plan) {
    if (!summary.empty()) summary += ", ";
    summary += fmt::format("{} at {} (-{} chars)", span.reason, span.start, span.removed);
  }
  return summary;
}

}  // namespace brelto::vault_doctor
