/*
 * Runs the startup trace commands through a command registry on a bare app whose timing state
 * starts two seconds in the past. record_startup_milestone keeps only the first record for each
 * name and returns it. get_startup_trace lists the records in the order they were recorded, and
 * get_startup_elapsed_ms measures from the stored start. Bad names and bad numbers are refused and
 * add nothing to the trace.
 */
#include "commands/runtime/startup_trace_commands.hpp"

#include <gtest/gtest.h>

#include "dispatch/command_registry.hpp"
#include "startup_trace/startup_trace.hpp"
#include "support/bare_app.hpp"
#include "support/run_command.hpp"

namespace brelto::commands {
namespace {

using json::Value;

class StartupTraceCommands : public ::testing::Test {
 protected:
  StartupTraceCommands() {
    register_startup_trace_commands(registry_);
    // Moving the start time two seconds back lets the elapsed values be checked against a floor of
    // 2000 ms.
    EXPECT_TRUE(app_.states_for_testing().manage(
        startup_trace::StartupTimingState{std::chrono::steady_clock::now() - std::chrono::seconds(2), {}}));
  }
  Result<std::string> run(std::string_view name, Value args = Value::object()) {
    return test_support::run_command(app_, registry_, name, std::move(args));
  }

  dispatch::CommandRegistry registry_;
  test_support::BareApp app_;
};

TEST_F(StartupTraceCommands, RecordsOnceAndListsInRecordingOrder) {
  EXPECT_EQ(run("get_startup_trace"), "[]");
  auto first = run("record_startup_milestone", Value{{"name", "first_paint"}, {"rendererElapsedMs", 40}});
  ASSERT_TRUE(first) << first.error();
  auto parsed = Value::parse(*first);
  EXPECT_EQ(parsed["name"], "first_paint");
  EXPECT_GE(parsed["elapsed_ms"].get<std::uint64_t>(), 2000u);
  EXPECT_EQ(parsed["renderer_elapsed_ms"], 40);
  EXPECT_EQ(parsed["detail"], nullptr);
  // Repeating a name returns the first record unchanged; the new renderer time and detail are
  // ignored.
  EXPECT_EQ(run("record_startup_milestone", Value{{"name", "first_paint"}, {"rendererElapsedMs", nullptr}, {"detail", 9}}),
            *first);
  ASSERT_TRUE(run("record_startup_milestone", Value{{"name", "app_ready"}, {"detail", 3}}));
  auto trace = Value::parse(*run("get_startup_trace"));
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].dump(), parsed.dump());
  EXPECT_EQ(trace[1]["name"], "app_ready");
}

TEST_F(StartupTraceCommands, BadNamesAndNumbersAreRefused) {
  for (const char* name : {"First_paint", "paint2", "first-paint", ""}) {
    // An upper-case letter, a digit, a hyphen and the empty name are each refused.
    EXPECT_EQ(run("record_startup_milestone", Value{{"name", name}}), fail("Invalid startup milestone name")) << name;
  }
  // A negative, a fractional and a string number all fail argument parsing for rendererElapsedMs,
  // and the same values are refused as detail.
  for (Value bad : {Value(-1), Value(1.5), Value("12")}) {
    auto refused = run("record_startup_milestone", Value{{"name", "ok"}, {"rendererElapsedMs", bad}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind("invalid args `rendererElapsedMs` for command `record_startup_milestone`: ", 0), 0u)
        << refused.error();
    EXPECT_FALSE(run("record_startup_milestone", Value{{"name", "ok"}, {"detail", bad}}));
  }
  // None of the refused calls added a record.
  EXPECT_EQ(run("get_startup_trace"), "[]");
}

TEST_F(StartupTraceCommands, ElapsedTimeGrows) {
  auto before = std::stoull(*run("get_startup_elapsed_ms"));
  EXPECT_GE(before, 2000u);
  // The pause gives the clock time to move, so the second reading is strictly larger.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(std::stoull(*run("get_startup_elapsed_ms")), before);
}

}  // namespace
}  // namespace brelto::commands
