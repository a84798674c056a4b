/*
 * Tests the startup-trace helpers: the milestone-name rules, that the first recording of a name
 * wins, that elapsed time is clamped at zero, and that a trace line is printed only when
 * brelto_startup_trace is set to "1".
 */
#include "startup_trace/startup_trace.hpp"

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::startup_trace {
namespace {

TEST(StartupTrace, MilestoneNamesAreLowerCaseLettersAndUnderscores) {
  EXPECT_TRUE(is_valid_milestone_name("a"));
  EXPECT_TRUE(is_valid_milestone_name("first_paint"));
  EXPECT_TRUE(is_valid_milestone_name(std::string(64, 'z')));
  for (std::string bad : {std::string(), std::string(65, 'a'), std::string("First_paint"), std::string("paint2"),
                          std::string("first-paint"), std::string("caf\xc3\xa9"), std::string("a b")}) {
    EXPECT_FALSE(is_valid_milestone_name(bad)) << bad;
  }
}

TEST(StartupTrace, FirstRecordingOfANameWins) {
  // A start 1500 ms in the past means the elapsed time is at least 1500.
  const auto start = std::chrono::steady_clock::now() - std::chrono::milliseconds(1500);
  std::vector<StartupMilestone> milestones;
  auto first = record_milestone(milestones, start, "first_paint", 12, std::nullopt);
  EXPECT_GE(first.elapsed_ms, 1500u);
  EXPECT_EQ(first.renderer_elapsed_ms, 12u);
  // A second recording with another start, renderer time and detail returns the first milestone
  // unchanged and adds nothing to the list.
  auto again = record_milestone(milestones, start - std::chrono::seconds(9), "first_paint", 99, 7);
  EXPECT_EQ(again, first);
  record_milestone(milestones, start, "app_ready", std::nullopt, 3);
  ASSERT_EQ(milestones.size(), 2u);
  // Fields are serialised in the order name, elapsed_ms, renderer_elapsed_ms, detail, and a
  // missing optional becomes null.
  EXPECT_TRUE(json::write_compact(milestones[1]).ends_with(R"(,"renderer_elapsed_ms":null,"detail":3})"))
      << json::write_compact(milestones[1]);
  EXPECT_EQ(json::write_compact(milestones[0]).rfind(R"({"name":"first_paint","elapsed_ms":)", 0), 0u);
}

TEST(StartupTrace, ElapsedTimeNeverGoesBelowZero) {
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(elapsed_ms_between(now, now - std::chrono::seconds(1)), 0u);
  // An end before the start gives 0, and 2999 microseconds truncate to 2 ms instead of rounding
  // up.
  EXPECT_EQ(elapsed_ms_between(now, now + std::chrono::microseconds(2999)), 2u);
}

TEST(StartupTrace, TraceLineOnlyWhenTheVariableIsExactlyOne) {
  StartupMilestone milestone{"first_paint", 5, std::nullopt, std::nullopt};
  const std::string expected = R"(brelto_startup_trace {"name":"first_paint","elapsed_ms":5,"renderer_elapsed_ms":null,"detail":null})"
                               "\n";
  {
    test_support::ScopedEnvVar on("brelto_startup_trace", "1");
    EXPECT_EQ(trace_line_for(milestone), expected);
  }
  // Only the exact value "1" turns tracing on; "true", "yes", " 1" and an unset variable give no
  // line.
  for (std::optional<std::string> value : {std::optional<std::string>("true"), std::optional<std::string>("yes"),
                                           std::optional<std::string>(" 1"), std::optional<std::string>()}) {
    test_support::ScopedEnvVar off("brelto_startup_trace", value);
    EXPECT_EQ(trace_line_for(milestone), std::nullopt) << value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace brelto::startup_trace
