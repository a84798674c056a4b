// Runaway escape detection, plan application, candidate checks and the
// plan summary.

#include "vault_doctor/runaway.hpp"

#include <gtest/gtest.h>

#include "vault_doctor/repair_test_support.hpp"

namespace brelto::vault_doctor {
namespace {

using test::backslashes;

// Expected span for count backslashes starting at start, keeping one; for example (2, 600) gives
// {2, 602, 599}.
Span escape_span(std::uint64_t start, std::uint64_t count) {
  return Span{start, start + count, count - 1, "\\", "runaway-escape"};
}

struct DetectCase {
  const char* name;
  std::string text;
  std::vector<Span> spans;  // empty: none expected
};

// The threshold is 512 backslashes followed by an escapable character. "*", "[", "_", "~", "]" and
// "`" count; "x", a line break and the end of the text do not.
TEST(RunawaySpans, DetectsOnlyLongBackslashRunsBeforeAnEscapableCharacter) {
  // Offsets are in bytes: two two-byte letters put the start at 4, and "ab" + 600 + "_ " puts the
  // second run at 604.
  const std::vector<DetectCase> cases = {
      {"empty text", "", {}},
      {"511 before *", backslashes(511) + "*", {}},
      {"512 before *", backslashes(512) + "*", {escape_span(0, 512)}},
      {"600 before x", backslashes(600) + "x", {}},
      {"600 before a line break", backslashes(600) + "\n", {}},
      {"5000 ending the text", "a" + backslashes(5000), {}},
      {"after two-byte letters", "\xC3\xA9\xC3\xA9" + backslashes(600) + "[", {escape_span(4, 600)}},
      {"two runs in text order", "ab" + backslashes(600) + "_ " + backslashes(800) + "~",
       {escape_span(2, 600), escape_span(604, 800)}},
      {"each escapable follower", backslashes(512) + "]" + backslashes(512) + "`",
       {escape_span(0, 512), escape_span(513, 512)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto spans = detect_runaway_spans(c.text);
    // No runs gives an empty optional, not an empty vector.
    if (c.spans.empty()) {
      EXPECT_FALSE(spans.has_value());
    } else {
      ASSERT_TRUE(spans.has_value());
      EXPECT_EQ(*spans, c.spans);
    }
  }
}

TEST(RunawaySpans, AppliedPlanKeepsOneBackslashBeforeTheCharacter) {
  const std::string original = "Some " + backslashes(600) + "*bold* and " + backslashes(700) + "_x_";
  const auto plan = detect_runaway_spans(original);
  ASSERT_TRUE(plan.has_value());
  // Each span loses its removed characters and keeps its kept text.
  EXPECT_EQ(apply_repair_plan(original, *plan), "Some \\*bold* and \\_x_");
  // An empty plan returns the text unchanged.
  EXPECT_EQ(apply_repair_plan(original, {}), original);
}

TEST(RunawaySpans, VerificationRefusesWhatMustNotBeCommitted) {
  const std::string original = "x" + backslashes(600) + "*";
  const auto plan = *detect_runaway_spans(original);
  const std::string candidate = apply_repair_plan(original, plan);

  const std::string with_rule = original + "\n" + std::string(5000, '=');
  const auto rule_plan = *detect_runaway_spans(with_rule);
  const std::string rule_candidate = apply_repair_plan(with_rule, rule_plan);

  struct Case {
    const char* name;
    std::string original;
    std::string candidate;
    std::vector<Span> plan;
    std::string error;  // empty: accepted
  };
  // Each rejected case breaks exactly one rule; the last case shows a sound candidate passes.
  const std::vector<Case> cases = {
      {"empty plan", original, candidate, {}, "a plan with no spans must never be committed"},
      {"identical", original, original, plan, "candidate is identical to the original"},
      {"not the declared transformation", original, candidate + " ", plan,
       "candidate is not exactly the declared transformation of the original"},
      {"span beyond the text", original, candidate, {escape_span(0, 9999)},
       "candidate is not exactly the declared transformation of the original"},
      {"still pathological", with_rule, rule_candidate, rule_plan,
       "candidate is still pathological (longest_run=5000, runaway_escape_run=1, max_line_len=5000)"},
      {"accepted", original, candidate, plan, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verdict = verify_repair_candidate(c.original, c.candidate, c.plan);
    if (c.error.empty()) {
      EXPECT_TRUE(verdict.has_value());
    } else {
      ASSERT_FALSE(verdict.has_value());
      EXPECT_EQ(verdict.error(), c.error);
    }
  }
}

TEST(RunawaySpans, SummaryListsEverySpan) {
  // Each span is written as "<reason> at <start> (-<removed> chars)", joined by ", ".
  EXPECT_EQ(describe_repair_plan({escape_span(12, 600), escape_span(1040, 800)}),
            "runaway-escape at 12 (-599 chars), runaway-escape at 1040 (-799 chars)");
  // An empty plan gives an empty summary.
  EXPECT_EQ(describe_repair_plan({}), "");
}

TEST(RunawaySpans, PathologicalFromEachLimitOn) {
  struct Case {
    std::uint64_t escape, run, line;
    bool pathological;
  };
  const std::vector<Case> cases = {
      {511, 4095, 262143, false}, {512, 0, 0, true}, {0, 4096, 0, true}, {0, 0, 262144, true}};
  for (const auto& c : cases) {
    // Only the three limited metrics are set; the others keep their defaults.
    note_file::TextRunMetrics health;
    health.runaway_escape_run = c.escape;
    health.longest_run = c.run;
    health.max_line_len = c.line;
    EXPECT_EQ(is_pathological(health), c.pathological) << c.escape << " " << c.run << " " << c.line;
  }
}

}  // namespace
}  // namespace brelto::vault_doctor
