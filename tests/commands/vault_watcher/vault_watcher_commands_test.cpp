// `start_vault_watcher` and `stop_vault_watcher` through the command
// registry, from more than one window, over real inotify: the watchers the
// calls leave, the replies and errors, and the app's own save told apart
// from another program's write.

#include "commands/vault_watcher/vault_watcher_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "json/record.hpp"
#include "support/event_recording_app.hpp"
#include "vault_watcher/vault_watcher.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::write_text_file;
using vault_watcher::VaultChangedPayload;
using vault_watcher::VaultWatcherState;

// Fixture that installs a VaultWatcherState whose doctor sweep only records the vault path, before
// the commands are registered. The sweep count can then be checked without running a sweep.
class VaultWatcherCommandsTest : public CommandTest {
 protected:
  VaultWatcherCommandsTest() {
    VaultWatcherState state;
    state.start_doctor_sweep = [this](platform::AppHandle&, const fs::path& vault) { sweeps_.push_back(vault); };
    EXPECT_TRUE(events_app_.states_for_testing().manage(std::move(state)));
    register_both();
  }

  // The command as window `window` calls it.
  Result<std::string> call(std::string_view window, std::string_view name, Json args) {
    const auto* preparer = registry_.find(name);
    if (preparer == nullptr) return fail("no body for " + std::string(name));
    platform::CommandCall command;
    command.name = std::string(name);
    command.payload = std::make_shared<const Json>(std::move(args));
    command.window_label = std::string(window);
    auto prepared = (*preparer)(dispatch::CallContext{events_app_, name, std::string(window)}, command);
    if (!prepared) return fail(std::move(prepared).error());
    return (*prepared)();
  }

  std::vector<std::set<std::string>> labels() {
    // Holds the state lock while copying each watcher entry's window labels, in entry order.
    auto guard = events_app_.state<VaultWatcherState>().lock();
    std::vector<std::set<std::string>> all;
    for (const auto& entry : guard->entries) all.push_back(entry.window_labels);
    return all;
  }

  // The first event that names `path`.
  std::optional<VaultChangedPayload> event_naming(const fs::path& path) {
    std::optional<VaultChangedPayload> found;
    // Waits until some recorded event parses as a VaultChangedPayload listing path. Events that do
    // not parse are skipped, and found stays empty if the wait ends without a match.
    events_app_.wait_for([&](const auto& events) {
      for (const auto& event : events) {
        auto payload = json::read<VaultChangedPayload>(event.payload);
        if (payload && std::find(payload->paths.begin(), payload->paths.end(), path.string()) != payload->paths.end()) {
          found = *payload;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  test_support::EventRecordingApp events_app_;
  std::vector<fs::path> sweeps_;
};

TEST_F(VaultWatcherCommandsTest, WindowsJoinOneWatcherAndLeaveItWithStop) {
  const Json args{{"path", active_.string()}};
  EXPECT_EQ(call("main", "start_vault_watcher", args), Result<std::string>("null"));
  // The same window starting the same vault twice adds no second label. A second window joins that
  // watcher, and another vault gets an entry of its own.
  EXPECT_EQ(call("main", "start_vault_watcher", args), Result<std::string>("null"));
  EXPECT_EQ(call("second", "start_vault_watcher", args), Result<std::string>("null"));
  EXPECT_EQ(call("second", "start_vault_watcher", Json{{"path", other_.string()}}), Result<std::string>("null"));
  EXPECT_EQ(labels(), (std::vector<std::set<std::string>>{{"main", "second"}, {"second"}}));
  // The sweep runs once for each new watcher, not again when a window joins.
  EXPECT_EQ(sweeps_, (std::vector<fs::path>{active_, other_}));

  // Stop removes the window from every entry it was in. The entry left with no windows is dropped.
  EXPECT_EQ(call("second", "stop_vault_watcher", Json::object()), Result<std::string>("null"));
  EXPECT_EQ(labels(), (std::vector<std::set<std::string>>{{"main"}}));
  // A window that watches nothing can still stop and gets null.
  EXPECT_EQ(call("third", "stop_vault_watcher", Json::object()), Result<std::string>("null"));
  EXPECT_EQ(call("main", "stop_vault_watcher", Json::object()), Result<std::string>("null"));
  EXPECT_TRUE(labels().empty());
}

TEST_F(VaultWatcherCommandsTest, RefusalsComeInTheirOrderAndStartNothing) {
  write_text_file(active_ / "n.md", "x");
  // Refusals come in this order: blank path, not a directory (missing or a file), not the active
  // vault, then a missing key from argument reading. None adds a watcher or a sweep.
  EXPECT_EQ(call("main", "start_vault_watcher", Json{{"path", ""}}), Result<std::string>(fail("Vault path is required")));
  const std::string gone = (tmp_ / "gone").string();
  EXPECT_EQ(call("main", "start_vault_watcher", Json{{"path", gone}}),
            Result<std::string>(fail("Vault path is not a directory: " + gone)));
  const std::string file = (active_ / "n.md").string();
  EXPECT_EQ(call("main", "start_vault_watcher", Json{{"path", file}}),
            Result<std::string>(fail("Vault path is not a directory: " + file)));
  EXPECT_EQ(call("main", "start_vault_watcher", Json{{"path", outside_.string()}}),
            Result<std::string>(fail("Vault path must match the active vault")));
  EXPECT_EQ(call("main", "start_vault_watcher", Json::object()),
            Result<std::string>(fail("invalid args `path` for command `start_vault_watcher`: "
                                     "command start_vault_watcher missing required key path")));
  EXPECT_TRUE(labels().empty());
  EXPECT_TRUE(sweeps_.empty());
}

TEST_F(VaultWatcherCommandsTest, TheAppsOwnSaveIsNamedInBothListsAnotherProgramsInPathsOnly) {
  ASSERT_EQ(call("main", "start_vault_watcher", Json{{"path", active_.string()}}), Result<std::string>("null"));

  write_text_file(active_ / "theirs.md", "# Theirs\n");
  auto theirs = event_naming(active_ / "theirs.md");
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->vault_path, active_.string());
  // A write by another program lists the path, but self_paths stays empty.
  EXPECT_TRUE(theirs->self_paths.empty());

  // The app's own save of "mine.md", a path relative to the active vault, shows up with self_paths
  // equal to paths.
  ASSERT_EQ(call("main", "save_note_content", Json{{"path", "mine.md"}, {"content", "# Mine\n"}}),
            Result<std::string>("null"));
  auto mine = event_naming(active_ / "mine.md");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->self_paths, mine->paths);
  EXPECT_EQ(call("main", "stop_vault_watcher", Json::object()), Result<std::string>("null"));
}

}  // namespace
}  // namespace brelto::commands::testing
