/*
 * Checks the command table as a whole: its size, that each name is unique and between 8 and 44
 * bytes, that find_command returns each entry's own address, how many entries use each run mode,
 * and that lookup matches names exactly.
 */
#include "dispatch/command_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace brelto::dispatch {
namespace {

TEST(CommandTable, HoldsEveryCommandOnceWithItsWayOfRunning) {
  auto table = dispatch::command_table();
  // 164 is 45 + 76 + 43, the mode counts checked below, so every entry has one of the three modes.
  ASSERT_EQ(table.size(), 164u);
  std::set<std::string_view> names;
  int sync = 0, task = 0, blocking = 0;
  for (const auto& entry : table) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    // git_pull (8 bytes) and perform_current_window_titlebar_double_click (44 bytes), used in the
    // next test, sit exactly on these bounds.
    EXPECT_GE(entry.name.size(), 8u) << entry.name;
    EXPECT_LE(entry.name.size(), 44u) << entry.name;
    sync += entry.mode == dispatch::RunMode::Sync;
    task += entry.mode == dispatch::RunMode::Task;
    blocking += entry.mode == dispatch::RunMode::BlockingTask;
    // Equal addresses require command_table to return a view of the same storage find_command
    // searches, not a copy of it.
    EXPECT_EQ(dispatch::find_command(entry.name), &entry);
  }
  EXPECT_EQ(sync, 45);
  EXPECT_EQ(task, 76);
  EXPECT_EQ(blocking, 43);
}

TEST(CommandTable, MatchesNamesExactly) {
  ASSERT_NE(dispatch::find_command("git_pull"), nullptr);
  EXPECT_EQ(dispatch::find_command("git_pull")->mode, dispatch::RunMode::BlockingTask);
  ASSERT_NE(dispatch::find_command("perform_current_window_titlebar_double_click"), nullptr);
  EXPECT_EQ(dispatch::find_command("apply_log_settings")->mode, dispatch::RunMode::Sync);
  EXPECT_EQ(dispatch::find_command("write_frontend_log")->mode, dispatch::RunMode::Task);
  // No prefix, case-folded or trimmed matching: a letter short, a letter over, other case, empty
  // and a trailing space all miss.
  for (const char* name : {"git_pul", "git_pullx", "GIT_PULL", "", "Git_pull", "git_pull "}) {
    EXPECT_EQ(dispatch::find_command(name), nullptr) << '"' << name << '"';
  }
}

}  // namespace
}  // namespace brelto::dispatch
