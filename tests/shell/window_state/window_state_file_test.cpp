/*
 * Tests saving, restoring and reading the main window's frame by driving the window-state
 * functions against headless windows and a temporary configuration folder. The fixture points the
 * configuration-home variable at that folder through a scoped environment and captures log
 * records, so each test can check the written file, its folder permissions and the exact warning
 * lines. RefusingWindow wraps a HeadlessWindow and makes chosen platform requests fail, which
 * reaches the warning and fallback paths. Expected frames are written in logical pixels and turned
 * by on_window into the physical pixels that the headless window's snapshot holds.
 */
#include "shell/window_state/window_state_file.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_config/config_roots.hpp"
#include "app_config/environment.hpp"
#include "log/log.hpp"
#include "platform/headless_window.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "window_state_test_support.hpp"

namespace brelto::shell::window_state {


namespace {

namespace fs = std::filesystem;
using platform::HeadlessWindow;
using platform::HeadlessWindowState;
using platform::Monitor;
using test_support::read_text_file;
using test_support::write_text_file;

// A window that refuses chosen requests and passes the rest to a headless one.
class RefusingWindow final : public platform::Window {
 public:
  // Request names are matched exactly against refused. The two setters use the keys
  // "set_inner_size" and "set_outer_position", not their method names.
  RefusingWindow(std::shared_ptr<HeadlessWindow> inner, std::set<std::string> refused)
      : inner_(std::move(inner)), refused_(std::move(refused)) {}

  const std::string& label() const override { return inner_->label(); }

  // A refused query returns a failed Result. The ReadMainWindowFrame cases show how a failure is
  // read: a failed scale counts as 1, a failed state question counts as no, and a failed position
  // or size gives no frame.
  Result<double> scale_factor() override {
    if (refuses("scale_factor")) return fail("scale_factor refused");
    return inner_->scale_factor();
  }
  Result<bool> is_fullscreen() override {
    if (refuses("is_fullscreen")) return fail("is_fullscreen refused");
    return inner_->is_fullscreen();
  }
  Result<bool> is_maximized() override {
    if (refuses("is_maximized")) return fail("is_maximized refused");
    return inner_->is_maximized();
  }
  Result<bool> is_minimized() override {
    if (refuses("is_minimized")) return fail("is_minimized refused");
    return inner_->is_minimized();
  }
  Result<platform::PhysicalPosition> outer_position() override {
    if (refuses("outer_position")) return fail("outer_position refused");
    return inner_->outer_position();
  }
  Result<platform::PhysicalSize> inner_size() override {
    if (refuses("inner_size")) return fail("inner_size refused");
    return inner_->inner_size();
  }
  Result<std::vector<Monitor>> available_monitors() override {
    if (refuses("available_monitors")) return fail("available_monitors refused");
    return inner_->available_monitors();
  }
  Status set_inner_size_logical(double width, double height) override {
    // The failure message becomes the tail of the restore warning, as the refused-request test
    // checks word for word.
    if (refuses("set_inner_size")) return fail("the window refused the size");
    return inner_->set_inner_size_logical(width, height);
  }
  Status set_outer_position_logical(double x, double y) override {
    if (refuses("set_outer_position")) return fail("the window refused the position");
    return inner_->set_outer_position_logical(x, y);
  }
  // Requests that have no refusal key are always passed to the headless window unchanged.
  Status set_min_size_logical(double width, double height) override { return inner_->set_min_size_logical(width, height); }
  Status set_decorations(bool decorated) override { return inner_->set_decorations(decorated); }
  Status show() override { return inner_->show(); }
  Status hide() override { return inner_->hide(); }
  Status unminimize() override { return inner_->unminimize(); }
  Status set_focus() override { return inner_->set_focus(); }
  Status update_webview_settings(const std::function<void(platform::WebViewSettings&)>& change) override {
    return inner_->update_webview_settings(change);
  }

 private:
  bool refuses(const std::string& request) const { return refused_.count(request) != 0; }

  // Shared with the test, which keeps its own handle so it can read the headless snapshot after
  // the wrapper has been used.
  std::shared_ptr<HeadlessWindow> inner_;
  std::set<std::string> refused_;
};

using Monitors = std::vector<Monitor>;

// Builds the "main" window at 1000 x 700 with a 480 x 400 minimum. The restore and read tests
// probe these bounds with widths of 479 and heights of 399. The monitors pointer may be null,
// which stands for a monitor list that cannot be read.
std::shared_ptr<HeadlessWindow> main_window(double scale, std::shared_ptr<const Monitors> monitors) {
  platform::WindowConfig config;
  config.label = "main";
  config.title = "brelto";
  config.width = 1000;
  config.height = 700;
  config.min_width = 480;
  config.min_height = 400;
  return std::make_shared<HeadlessWindow>(config, scale, std::move(monitors));
}

// Convenience overload for tests that hold a plain list; it wraps the list in a shared pointer to
// const.
std::shared_ptr<HeadlessWindow> main_window(double scale, Monitors monitors) {
  return main_window(scale, std::make_shared<const Monitors>(std::move(monitors)));
}

// One 1920 x 1080 monitor at the origin with scale 1, so logical and physical pixels are equal on
// it.
const Monitors kFullHd{{"DP-1", {0, 0}, {1920, 1080}, 1.0}};

// Frame in physical pixels, in the form the headless snapshot stores it.
struct PhysicalFrame {
  platform::PhysicalPosition position;
  platform::PhysicalSize size;
};

PhysicalFrame physical_frame(const HeadlessWindow& window) {
  const HeadlessWindowState s = window.snapshot();
  return {s.position, s.size};
}

// Field-by-field equality and PrintTo let EXPECT_EQ compare frames and print readable failures.
bool operator==(const PhysicalFrame& a, const PhysicalFrame& b) {
  return a.position.x == b.position.x && a.position.y == b.position.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

void PrintTo(const PhysicalFrame& f, std::ostream* os) {
  *os << "physical(" << f.position.x << ", " << f.position.y << ", " << f.size.width << " x " << f.size.height
      << ")";
}

// Where a logical frame lands on a window with this scale.
PhysicalFrame on_window(const WindowFrame& frame, double scale) {
  // Rounds to the nearest pixel before narrowing to the platform's 32-bit fields. For example, a
  // logical frame of 50, 50, 1400 x 900 at scale 2 becomes physical 100, 100, 2800 x 1800.
  auto scaled = [scale](double v) { return static_cast<std::int64_t>(std::llround(v * scale)); };
  return {{static_cast<std::int32_t>(scaled(frame.x)), static_cast<std::int32_t>(scaled(frame.y))},
          {static_cast<std::uint32_t>(scaled(frame.width)), static_cast<std::uint32_t>(scaled(frame.height))}};
}

class WindowStateFile : public ::testing::Test {
 protected:
  // Every test starts with the configuration home at root_/config, which does not exist yet, so
  // saves must create it.
  void SetUp() override { use_config_home(root_ / "config"); }

  // The configuration folder root, with no home folder to fall back on;
  // an empty path leaves no root at all.
  void use_config_home(const fs::path& config_home) {
    environment_.reset();  // scopes nest: the old one must end first
    config_home_ = config_home;
    std::optional<std::string> value;
    if (!config_home.empty()) value = config_home.string();
    // The old scope was reset first. The new environment answers only the configuration-home
    // variable and reports every other name as unset.
    environment_ = std::make_unique<app_config::ScopedEnvironment>(app_config::Environment{
        [value](const std::string& name) -> std::optional<std::string> {
          if (name == app_config::kConfigHomeVariable) return value;
          return std::nullopt;
        },
        [] { return std::optional<fs::path>(); },
    });
  }

  // Folder and file name the save tests read and check permissions on; tests also plant content
  // here before a restore.
  fs::path state_file() const { return config_home_ / "com.brelto.app" / "window-state.json"; }

  // "<level> <target> <message>" for every line logged so far.
  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    for (const auto& record : log_.records()) {
      // Level label, target and message are joined by single spaces, so expectations read like
      // "WARN brelto_lib::window_state Failed ...".
      lines.push_back(fmt::format("{} {} {}", log::level_label(record.level), record.target, record.message));
    }
    return lines;
  }

  // Members initialise in declaration order, so tmp_ must come before root_, whose initialiser
  // reads tmp_.path().
  test_support::TempFolder tmp_{"brelto-window-state"};
  fs::path root_ = tmp_.path();
  fs::path config_home_;
  // Held by pointer so that use_config_home can end one scope before it opens the next.
  std::unique_ptr<app_config::ScopedEnvironment> environment_;
  test_support::ScopedLogCapture log_;
  // Remembered-frame state shared by the tests that carry it across calls or check it after a
  // loop.
  platform::Managed<MainWindowFrameState> state_{MainWindowFrameState{}};
};

// The exact bytes a save of frame 120, 80, 1400 x 900 writes: two-space indent, the "main" object
// first, coordinate_space "logical", and no trailing newline.
constexpr std::string_view kExampleFile =
    "{\n"
    "  \"main\": {\n"
    "    \"x\": 120,\n"
    "    \"y\": 80,\n"
    "    \"width\": 1400,\n"
    "    \"height\": 900\n"
    "  },\n"
    "  \"coordinate_space\": \"logical\"\n"
    "}";

TEST_F(WindowStateFile, SavingWritesTheFrameInLogicalPixelsIntoPrivateFolders) {
  save_main_window_state(WindowFrame{120, 80, 1400, 900});

  EXPECT_EQ(read_text_file(state_file()), kExampleFile);
  for (const fs::path& folder : {config_home_, state_file().parent_path()}) {
    // Masking with 07777 keeps the setuid, setgid and sticky bits as well, so only mode 0700
    // exactly passes for each of the two folders.
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
}

TEST_F(WindowStateFile, SavingAgainReplacesTheWholeFileAndLeavesNothingBesideIt) {
  // The extreme int32 and uint32 values serialise longer than the second frame does ("-2147483648"
  // against "120"). The exact comparison therefore shows that no tail of the first file survives
  // the replacement.
  save_main_window_state(WindowFrame{-2147483647 - 1, 2147483647, 4294967295u, 4294967295u});
  save_main_window_state(WindowFrame{120, 80, 1400, 900});

  EXPECT_EQ(read_text_file(state_file()), kExampleFile);
  // The folder may hold only the state file, so any helper file used during writing must be gone
  // once the save returns.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(state_file().parent_path())) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"window-state.json"});
}

TEST_F(WindowStateFile, SavingWithoutAFrameKeepsTheOldFile) {
  write_text_file(state_file(), "old content");
  // A missing frame is a no-op: the existing content stays, and the next step shows that not even
  // the folders are created.
  save_main_window_state(std::nullopt);
  EXPECT_EQ(read_text_file(state_file()), "old content");

  use_config_home(root_ / "untouched");
  save_main_window_state(std::nullopt);
  EXPECT_FALSE(fs::exists(root_ / "untouched"));
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
}

TEST_F(WindowStateFile, AFailedSaveIsOneWarningWithItsCause) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string line;
  };
  const Case cases[] = {
      {"folder below a file",
       [&] {
         // A configuration home below a plain file makes folder creation fail with "Not a
         // directory".
         write_text_file(root_ / "plain-file", "");
         use_config_home(root_ / "plain-file" / "config");
       },
       "Failed to create window state directory: Not a directory"},
      {"file name taken by a folder",
       [&] {
         use_config_home(root_ / "config-with-folder");
         // A folder sitting at the state file's own path makes the write fail with "Is a
         // directory".
         fs::create_directories(state_file());
       },
       "Failed to write window state: Is a directory"},
  };
  for (const Case& c : cases) {
    // The log capture spans the whole test, so each case compares only the lines added after this
    // count.
    const std::size_t before = log_lines().size();
    c.arrange();
    save_main_window_state(WindowFrame{120, 80, 1400, 900});
    const auto lines = log_lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
              std::vector<std::string>{"WARN brelto_lib::window_state Failed to save main window state: " + c.line})
        << c.name;
  }
}

TEST_F(WindowStateFile, ASaveWithoutAConfigurationFolderLogsThePathError) {
  // The path error is expected only when no root is registered in the process, so the test is
  // skipped otherwise.
  if (app_config::registered_app_config_root()) GTEST_SKIP() << "a configuration root is registered in this process";
  // An empty path leaves the variable unset, and the environment offers no home folder either.
  use_config_home({});
  save_main_window_state(WindowFrame{120, 80, 1400, 900});
  EXPECT_EQ(log_lines(), std::vector<std::string>{"WARN brelto_lib::window_state Failed to save main window state: "
                                                  "Could not determine config directory"});
}

TEST_F(WindowStateFile, RestoreAppliesTheSavedFrameAndRemembersIt) {
  const Monitors uhd{{"DP-1", {0, 0}, {3840, 2160}, 2.0}};
  struct Case {
    const char* name;
    std::string file;
    double scale;
    Monitors monitors;
    WindowFrame applied;
  };
  // Worked cases: physical 100, 100, 2800 x 1800 at scale 2 gives logical 50, 50, 1400 x 900. The
  // same logical size at scale 2 needs 5600 x 3600 physical, more than the 3840 x 2160 monitor, so
  // the frame becomes the whole screen in logical pixels, 0, 0, 1920 x 1080. At x 521 the right
  // edge would be 1921 on a 1920-wide screen, so x shifts to 520.
  const std::vector<Case> cases = {
      {"no unit counts as physical", R"({"main":{"x":100,"y":100,"width":2800,"height":1800}})", 2.0, uhd,
       {50, 50, 1400, 900}},
      {"physical",
       R"({"main":{"x":100,"y":100,"width":2800,"height":1800},"coordinate_space":"physical"})", 2.0, uhd,
       {50, 50, 1400, 900}},
      {"logical on a screen it fits",
       R"({"main":{"x":100,"y":100,"width":2800,"height":1800},"coordinate_space":"logical"})", 1.0, uhd,
       {100, 100, 2800, 1800}},
      {"logical on a screen too small",
       R"({"main":{"x":100,"y":100,"width":2800,"height":1800},"coordinate_space":"logical"})", 2.0, uhd,
       {0, 0, 1920, 1080}},
      {"scale below 1 counts as 1", R"({"main":{"x":100,"y":100,"width":1400,"height":900}})", 0.5, kFullHd,
       {100, 100, 1400, 900}},
      {"keys in any order, unknown keys skipped",
       "\n{ \"coordinate_space\": \"logical\", \"theme\": [1, {\"a\": null}],\n"
       "  \"main\": {\"height\": 900, \"depth\": 3, \"width\": 1400, \"y\": 80, \"x\": 120} }\n\t",
       1.0, kFullHd, {120, 80, 1400, 900}},
      {"as written by a save", std::string(kExampleFile), 1.0, kFullHd, {120, 80, 1400, 900}},
      {"beyond the right edge", R"({"main":{"x":521,"y":100,"width":1400,"height":900},"coordinate_space":"logical"})",
       1.0, {{"eDP-1", {0, 0}, {1920, 1040}, 1.0}}, {520, 100, 1400, 900}},
  };
  for (const Case& c : cases) {
    write_text_file(state_file(), c.file);
    auto window = main_window(c.scale, c.monitors);
    // A fresh state for each case, so the remembered frame can only come from this restore.
    platform::Managed<MainWindowFrameState> state{MainWindowFrameState{}};

    restore_main_window_state(*window, state, "during setup");

    // A successful restore both moves the window and remembers the applied logical frame.
    EXPECT_EQ(physical_frame(*window), on_window(c.applied, c.scale)) << c.name;
    EXPECT_EQ(load_remembered_frame(state), c.applied) << c.name;
  }
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
}

TEST_F(WindowStateFile, AnUnusableFileLeavesTheWindowAsCreatedWithoutALogLine) {
  // Each entry is unusable in some way: missing or empty, not an object, truncated, with trailing
  // text, with duplicate keys, out of range for int32 or uint32, fractional, of the wrong type, in
  // an unknown or differently cased unit, or below the minimum size.
  const std::optional<std::string> files[] = {
      std::nullopt,  // no file at all
      "",
      " \n",
      "{}",
      "null",
      "[]",
      R"({"main":null,"coordinate_space":"logical"})",
      R"({"main":null})",
      R"({"main":{"x":120,"y":80,"width":1400,"height":900},"coordinate_space":"logical"} x)",
      R"({"main":{"x":120,"y":80,"width":1400,"height":900}}{})",
      R"({"main":{"x":120,"y":80,"width":1400,)",
      R"({"main":{"x":120,"x":121,"y":80,"width":1400,"height":900}})",
      R"({"main":{"x":120,"y":80,"width":1400,"height":900},"main":{"x":120,"y":80,"width":1400,"height":900}})",
      R"({"main":{"x":120,"y":80,"width":1400,"height":900},"coordinate_space":"logical","coordinate_space":"logical"})",
      R"({"main":{"x":120,"y":80,"width":1400}})",
      R"({"main":{"x":2147483648,"y":80,"width":1400,"height":900}})",
      R"({"main":{"x":120,"y":-2147483649,"width":1400,"height":900}})",
      R"({"main":{"x":120,"y":80,"width":-1,"height":900}})",
      R"({"main":{"x":120,"y":80,"width":4294967296,"height":900}})",
      R"({"main":{"x":120.5,"y":80,"width":1400,"height":900}})",
      R"({"main":{"x":"120","y":80,"width":1400,"height":900}})",
      R"({"main":{"x":120,"y":80,"width":1400,"height":900},"coordinate_space":"Logical"})",
      R"({"main":{"x":120,"y":80,"width":1400,"height":900},"coordinate_space":"device"})",
      R"({"main":{"x":120,"y":80,"width":479,"height":900},"coordinate_space":"logical"})",
      R"({"main":{"x":120,"y":80,"width":1400,"height":399},"coordinate_space":"logical"})",
      R"({"main":{"x":120,"y":80,"width":957,"height":900}})",  // 479 at the window's scale of 2
  };
  for (const auto& file : files) {
    // The file is removed before each case so that the nullopt entry really finds no file, rather
    // than the previous case's content.
    fs::remove(state_file());
    if (file) write_text_file(state_file(), *file);
    // A scale-2 window on a 3840 x 2160 monitor, so files without a unit are divided by 2 and
    // logical files are checked against that screen.
    auto window = main_window(2.0, Monitors{{"DP-1", {0, 0}, {3840, 2160}, 2.0}});
    const PhysicalFrame as_created = physical_frame(*window);
    platform::Managed<MainWindowFrameState> state{MainWindowFrameState{}};

    restore_main_window_state(*window, state, "during setup");

    const std::string shown = file.value_or("(no file)");
    EXPECT_EQ(physical_frame(*window), as_created) << shown;
    EXPECT_EQ(load_remembered_frame(state), std::nullopt) << shown;
  }
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
}

TEST_F(WindowStateFile, RestoreWithoutUsableScreensLeavesTheWindowAsCreated) {
  write_text_file(state_file(), std::string(kExampleFile));
  // Three ways to lack a screen: no list, an empty list, and monitors with zero width or zero
  // height.
  const std::shared_ptr<const Monitors> screens[] = {
      nullptr,  // the monitor list cannot be had
      std::make_shared<const Monitors>(),
      std::make_shared<const Monitors>(Monitors{{"gone", {0, 0}, {0, 1080}, 1.0}, {"flat", {0, 0}, {1920, 0}, 1.0}}),
  };
  for (const auto& monitors : screens) {
    auto window = main_window(1.0, monitors);
    const PhysicalFrame as_created = physical_frame(*window);
    // All three cases share state_, and the check after the loop shows that none of them
    // remembered a frame.
    restore_main_window_state(*window, state_, "during setup");
    EXPECT_EQ(physical_frame(*window), as_created);
  }
  EXPECT_EQ(load_remembered_frame(state_), std::nullopt);
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
}

TEST_F(WindowStateFile, ARefusedWindowRequestIsLoggedWithTheContextAndNothingIsRemembered) {
  write_text_file(state_file(), std::string(kExampleFile));
  struct Case {
    std::string refused;
    std::string context;
    std::string line;
    // Shows the order of the requests: the size is applied before the position. A refused position
    // therefore still leaves the width at 1400, while a refused size stops before any position is
    // set.
    bool size_applied;
  };
  const Case cases[] = {
      {"set_inner_size", "during setup",
       "WARN brelto_lib::window_state Failed to restore main window state during setup: the window refused the size",
       false},
      {"set_outer_position", "after runtime ready",
       "WARN brelto_lib::window_state Failed to restore main window state after runtime ready: "
       "the window refused the position",
       true},
  };
  for (const Case& c : cases) {
    auto headless = main_window(1.0, kFullHd);
    const PhysicalFrame as_created = physical_frame(*headless);
    RefusingWindow window(headless, {c.refused});
    const std::size_t before = log_lines().size();

    // The context string appears in the warning right after "state", so callers can tell the two
    // restore attempts apart.
    restore_main_window_state(window, state_, c.context);

    const auto lines = log_lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
              std::vector<std::string>{c.line});
    const PhysicalFrame now = physical_frame(*headless);
    EXPECT_EQ(now.position.x, as_created.position.x) << c.refused;
    EXPECT_EQ(now.position.y, as_created.position.y) << c.refused;
    EXPECT_EQ(now.size.width, c.size_applied ? 1400u : as_created.size.width) << c.refused;
    // A restore that fails part-way remembers nothing, even though the size may already have
    // changed.
    EXPECT_EQ(load_remembered_frame(state_), std::nullopt) << c.refused;
  }
}

TEST(ReadMainWindowFrame, TakesTheFrameOnlyFromANormalWindowOfAtLeastTheMinimumSize) {
  struct Case {
    const char* name;
    double scale;
    std::function<void(HeadlessWindowState&)> edit;
    std::set<std::string> refused;
    std::optional<WindowFrame> frame;
  };
  // frame_of builds an edit that sets the physical position and size, and and_then runs two edits
  // in order so a state flag can be added on top.
  auto frame_of = [](platform::PhysicalPosition position, platform::PhysicalSize size) {
    return [=](HeadlessWindowState& s) {
      s.position = position;
      s.size = size;
    };
  };
  auto and_then = [](std::function<void(HeadlessWindowState&)> first, std::function<void(HeadlessWindowState&)> second) {
    return [=](HeadlessWindowState& s) {
      first(s);
      second(s);
    };
  };
  const auto hidpi = frame_of({100, 100}, {2800, 1800});
  // A frame is read only from a window that is not maximised, minimised or full screen and is at
  // least 480 x 400. It is converted to logical pixels by dividing by the scale, with any scale
  // below 1 or unknown counting as 1. For example, 2800 x 1800 at scale 2 reads as 1400 x 900.
  const std::vector<Case> cases = {
      {"normal", 2.0, hidpi, {}, WindowFrame{50, 50, 1400, 900}},
      {"scale below 1 counts as 1", 0.5, frame_of({100, -20}, {1400, 900}), {}, WindowFrame{100, -20, 1400, 900}},
      {"unknown scale counts as 1", 2.0, hidpi, {"scale_factor"}, WindowFrame{100, 100, 2800, 1800}},
      {"maximised", 2.0, and_then(hidpi, [](HeadlessWindowState& s) { s.maximized = true; }), {}, std::nullopt},
      {"minimised", 2.0, and_then(hidpi, [](HeadlessWindowState& s) { s.minimized = true; }), {}, std::nullopt},
      {"full screen", 2.0, and_then(hidpi, [](HeadlessWindowState& s) { s.fullscreen = true; }), {}, std::nullopt},
      {"a question that fails counts as a no", 2.0,
       and_then(hidpi, [](HeadlessWindowState& s) { s.maximized = true; }), {"is_maximized"},
       WindowFrame{50, 50, 1400, 900}},
      {"479 wide", 1.0, frame_of({0, 0}, {479, 900}), {}, std::nullopt},
      {"399 high", 1.0, frame_of({0, 0}, {1400, 399}), {}, std::nullopt},
      {"no position", 2.0, hidpi, {"outer_position"}, std::nullopt},
      {"no size", 2.0, hidpi, {"inner_size"}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto headless = main_window(c.scale, kFullHd);
    // The edit is applied to the headless state first; the wrapper then decides which queries
    // fail.
    headless->change(c.edit);
    RefusingWindow window(headless, c.refused);
    EXPECT_EQ(read_main_window_frame(&window), c.frame) << c.name;
  }
  // A null window yields no frame instead of a failure.
  EXPECT_EQ(read_main_window_frame(nullptr), std::nullopt);
}

TEST(RememberedFrame, IsACopyInAndOutAndNothingOnceTheLockIsPoisoned) {
  platform::Managed<MainWindowFrameState> state{MainWindowFrameState{}};
  EXPECT_EQ(load_remembered_frame(state), std::nullopt);
  // Remembering twice keeps only the later frame.
  remember_main_window_frame(state, {1, 2, 1400, 900});
  remember_main_window_frame(state, {3, 4, 1500, 950});
  EXPECT_EQ(load_remembered_frame(state), (WindowFrame{3, 4, 1500, 950}));

  try {
    // Throwing while the guard is held poisons the lock, as the test's name states.
    auto guard = state.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  // Once the lock is poisoned, remembering is dropped and loading gives nothing, yet the raw lock
  // still holds the last frame written before the poisoning.
  remember_main_window_frame(state, {5, 6, 1600, 1000});
  EXPECT_EQ(load_remembered_frame(state), std::nullopt);
  EXPECT_EQ(state.lock()->frame, (WindowFrame{3, 4, 1500, 950}));
}

TEST_F(WindowStateFile, AWindowClosedWhileMaximisedComesBackInItsLastNormalFrame) {
  const Monitors screen{{"DP-1", {0, 0}, {2560, 1440}, 1.0}};
  auto window = main_window(1.0, screen);
  window->change([](HeadlessWindowState& s) {
    s.position = {200, 150};
    s.size = {1500, 950};
  });
  // The normal frame is remembered while the window is in normal state, as a caller would do
  // before the window changes.
  remember_main_window_frame(state_, *read_main_window_frame(window.get()));
  window->change([](HeadlessWindowState& s) {
    s.maximized = true;
    s.position = {0, 0};
    s.size = {2560, 1400};
  });
  // A maximised window gives no frame, so the save must fall back on the remembered one.
  ASSERT_EQ(read_main_window_frame(window.get()), std::nullopt);
  save_main_window_state(load_remembered_frame(state_));

  auto next_start = main_window(1.0, screen);
  platform::Managed<MainWindowFrameState> next_state{MainWindowFrameState{}};
  restore_main_window_state(*next_start, next_state, "during setup");

  EXPECT_EQ(physical_frame(*next_start), (PhysicalFrame{{200, 150}, {1500, 950}}));
  EXPECT_EQ(load_remembered_frame(next_state), (WindowFrame{200, 150, 1500, 950}));
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace brelto::shell::window_state
