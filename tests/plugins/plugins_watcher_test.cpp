/*
 * Tests for the plugin folder watcher, at three levels. plugin_id_for_path maps a changed path to
 * the first path component below the plugins root, or to nothing. PluginsChangeThrottle reports a
 * first change at once and holds later ones until a quiet interval has passed.
 * RunningPluginsWatcher is run on a real temp folder and records what it emits.
 * start_plugins_watcher is checked on an app whose managed PluginsWatcherState it uses; the app
 * receives a plugins-changed event.
 */
#include "plugins/plugins_watcher.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plugins/plugins_watcher_state.hpp"
#include "support/event_recording_app.hpp"
#include "support/temp_folder.hpp"

namespace brelto::plugins {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::TempFolder;
using test_support::write_text_file;
using Change = PluginsChangeThrottle::Change;
using Clock = PluginsChangeThrottle::Clock;

TEST(PluginIdForPathTest, TheFirstComponentBelowTheRootNamesThePlugin) {
  const fs::path root = "/data/plugins";
  // A path inside a folder named .staging-… gives nullopt, while a bare .staging entry is named as
  // it stands. A sibling folder that only shares the root's text prefix gives nullopt, and so do
  // the root itself and unrelated folders. Odd case in a component is kept.
  const std::vector<std::pair<fs::path, std::optional<std::string>>> rows = {
      {"/data/plugins/acme/main.js", "acme"},
      {"/data/plugins/acme", "acme"},
      {"/data/plugins/loose.txt", "loose.txt"},
      {"/data/plugins/Not_An_Id/x", "Not_An_Id"},
      {"/data/plugins/.staging-1234/acme/main.js", std::nullopt},
      {"/data/plugins/.staging", ".staging"},
      {"/data/plugins", std::nullopt},
      {"/data/plugins-old/acme", std::nullopt},
      {"/data/other/acme", std::nullopt},
      {"/data/plugins/\xff/x", std::nullopt},
  };
  // The streamed path labels whichever row fails.
  for (const auto& [path, id] : rows) EXPECT_EQ(plugin_id_for_path(root, path), id) << path;
  // A trailing separator on the root gives the same answer.
  EXPECT_EQ(plugin_id_for_path("/data/plugins/", "/data/plugins/acme/x"), "acme");
}

TEST(PluginsChangeThrottleTest, TheFirstChangeIsToldAtOnceAndLaterOnesAtTheEndOfTheQuietInterval) {
  // Traced: the tell at t0 makes a change at 799 ms wait until 800 ms. After the tell at 800 ms,
  // beta at 1500 ms waits until 1600 ms. At 2400 ms, 800 ms have passed since the 1600 ms tell, so
  // it is told at once.
  PluginsChangeThrottle throttle(800ms);
  const auto t0 = Clock::now();
  EXPECT_EQ(throttle.on_change(Change("acme"), t0), std::optional<Change>(Change("acme")));
  // A change told at once leaves nothing held, so no due time is set.
  EXPECT_EQ(throttle.due_at(), std::nullopt);
  // 799 ms later: held, not dropped.
  EXPECT_EQ(throttle.on_change(Change("acme"), t0 + 799ms), std::nullopt);
  EXPECT_EQ(throttle.due_at(), t0 + 800ms);
  // take_due gives nothing before the due time and clears the held change once it is taken.
  EXPECT_EQ(throttle.take_due(t0 + 799ms), std::nullopt);
  EXPECT_EQ(throttle.take_due(t0 + 800ms), std::optional<Change>(Change("acme")));
  EXPECT_EQ(throttle.due_at(), std::nullopt);
  // The interval runs again from the trailing event.
  EXPECT_EQ(throttle.on_change(Change("beta"), t0 + 1500ms), std::nullopt);
  EXPECT_EQ(throttle.take_due(t0 + 1600ms), std::optional<Change>(Change("beta")));
  // 800 ms after the last event a change is told at once.
  EXPECT_EQ(throttle.on_change(Change("beta"), t0 + 2400ms), std::optional<Change>(Change("beta")));
}

TEST(PluginsChangeThrottleTest, HeldChangesOfSeveralPluginsAreToldWithoutAnId) {
  PluginsChangeThrottle throttle(800ms);
  const auto t0 = Clock::now();
  ASSERT_TRUE(throttle.on_change(Change("acme"), t0));
  EXPECT_FALSE(throttle.on_change(Change("acme"), t0 + 10ms));
  EXPECT_FALSE(throttle.on_change(Change("beta"), t0 + 20ms));
  EXPECT_FALSE(throttle.on_change(Change("acme"), t0 + 30ms));
  // Held changes from more than one plugin collapse into one Change with no id.
  EXPECT_EQ(throttle.take_due(t0 + 800ms), std::optional<Change>(Change()));
  // A clock reading before the last event counts as no time passed.
  EXPECT_FALSE(throttle.on_change(Change("acme"), t0));
  // The tell at 800 ms restarts the interval, so this held acme change falls due at 1600 ms and
  // keeps its id.
  EXPECT_EQ(throttle.take_due(t0 + 1600ms), std::optional<Change>(Change("acme")));
}

// The events a running watcher told, for waiting on them.
class ToldChanges {
 public:
  // The returned callback captures this, so the ToldChanges must outlive the watcher holding it;
  // the tests declare it before the watcher for that reason. Each call appends under the lock and
  // wakes waiters.
  RunningPluginsWatcher::Emit emit() {
    return [this](const Change& id) {
      std::lock_guard lock(mutex_);
      told_.push_back(id);
      changed_.notify_all();
    };
  }
  // Waits up to 30 s for at least count changes and returns false on timeout, which the tests turn
  // into a failed assertion.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return told_.size() >= count; });
  }
  // Returns a copy, so callers inspect it without holding the lock.
  std::vector<Change> told() {
    std::lock_guard lock(mutex_);
    return told_;
  }

 private:
  // mutex_ guards told_; changed_ is notified after each append.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Change> told_;
};

TEST(RunningPluginsWatcherTest, ABurstIsToldAtItsStartAndItsLastStateAfterIt) {
  TempFolder temp;
  const fs::path root = temp / "plugins";
  fs::create_directories(root / "acme");
  ToldChanges told;
  // A long quiet interval so that the whole burst falls inside it.
  auto watcher = RunningPluginsWatcher::start(root, told.emit(), 2s);
  // On failure the start error is streamed into the assertion message.
  ASSERT_TRUE(watcher) << watcher.error();
  write_text_file(root / "acme" / "main.js", "1");
  // The first write after a quiet start is told at once.
  ASSERT_TRUE(told.wait_for(1));
  // Twenty writes inside the 2 s interval are held and come out as one more acme change, so
  // exactly two changes arrive.
  for (int i = 0; i < 20; ++i) write_text_file(root / "acme" / ("f" + std::to_string(i)), "x");
  ASSERT_TRUE(told.wait_for(2));
  EXPECT_EQ(told.told(), (std::vector<Change>{Change("acme"), Change("acme")}));
}

TEST(RunningPluginsWatcherTest, ReadingAFileTellsNothingAndAChangeInStagingHasNoId) {
  TempFolder temp;
  const fs::path root = temp / "plugins";
  write_text_file(root / "acme" / "main.js", "1");
  ToldChanges told;
  // With a zero quiet interval no change is held.
  auto watcher = RunningPluginsWatcher::start(root, told.emit(), 0ms);
  ASSERT_TRUE(watcher) << watcher.error();
  (void)test_support::read_text_file(root / "acme" / "main.js");
  write_text_file(root / ".staging-1" / "x", "x");
  ASSERT_TRUE(told.wait_for(1));
  EXPECT_EQ(told.told().front(), Change());
}

TEST(StartPluginsWatcherTest, StartsInTheAppDataFolderAndTellsEveryWindow) {
  TempFolder temp;
  // The app's app-data folder points into the temp folder.
  test_support::EventRecordingApp app(platform::KnownFolders{.app_data = temp / "data"});
  // start_plugins_watcher needs this state managed; the last failure case shows the error without
  // it.
  ASSERT_TRUE(app.states_for_testing().manage(PluginsWatcherState{}));
  ASSERT_TRUE(start_plugins_watcher(app));
  // Starting creates the plugins folder under app data.
  EXPECT_TRUE(fs::is_directory(temp / "data" / "plugins"));
  write_text_file(temp / "data" / "plugins" / "acme" / "main.js", "x");
  ASSERT_TRUE(app.wait_for([](const auto& events) { return !events.empty(); }));
  // The payload is the plugin id as a JSON object.
  EXPECT_EQ(app.events().front(), (test_support::EmittedEvent{"plugins-changed", R"({"id":"acme"})"}));
  // A second start replaces the first watcher.
  ASSERT_TRUE(start_plugins_watcher(app));
}

TEST(StartPluginsWatcherTest, FailuresSayWhatFailed) {
  TempFolder temp;
  test_support::EventRecordingApp no_data;
  // An app with no known folders fails first, on resolving app data.
  auto started = start_plugins_watcher(no_data);
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("could not resolve the app data directory: "));

  // A file sitting where the data folder should be makes creating the plugins folder fail. The
  // message names the full plugins path.
  write_text_file(temp / "data", "a file where the folder should be");
  test_support::EventRecordingApp blocked(platform::KnownFolders{.app_data = temp / "data"});
  ASSERT_TRUE(blocked.states_for_testing().manage(PluginsWatcherState{}));
  started = start_plugins_watcher(blocked);
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("could not create the plugin directory " + (temp / "data" / "plugins").string() +
                                          ": "))
      << started.error();

  // A usable folder without managed state fails with a fixed message.
  test_support::EventRecordingApp unmanaged(platform::KnownFolders{.app_data = temp / "fine"});
  started = start_plugins_watcher(unmanaged);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "the plugin watcher state is not managed");
}

}  // namespace
}  // namespace brelto::plugins
