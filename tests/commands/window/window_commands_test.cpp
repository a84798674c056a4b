// The window commands against recorded windows: the minimum size of the
// calling window (grown, never shrunk, left alone when maximised or full
// screen), and another vault started in a process of its own with the
// arguments that name it, seen by a stand-in program that records them.

#include "commands/window/window_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "support/temp_folder.hpp"
#include "support/windowed_app.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;

// Drives one command the way the dispatcher does, as window window (main by default): prepare,
// then run. A failure to prepare is returned as the error.
Result<std::string> run_in(platform::AppHandle& app, const dispatch::CommandRegistry& registry, std::string_view name,
                           json::Value args, const std::string& window = "main") {
  const auto* preparer = registry.find(name);
  if (preparer == nullptr) return fail("no body for " + std::string(name));
  platform::CommandCall call;
  call.name = std::string(name);
  call.payload = std::make_shared<const json::Value>(std::move(args));
  call.window_label = window;
  auto prepared = (*preparer)(dispatch::CallContext{app, name, window}, call);
  if (!prepared) return fail(std::move(prepared).error());
  return (*prepared)();
}

class WindowCommandsTest : public ::testing::Test {
 protected:
  // Only the window commands are registered, so each test reaches just these bodies.
  WindowCommandsTest() { register_window_commands(registry_); }
  dispatch::CommandRegistry registry_;
};

TEST_F(WindowCommandsTest, TheMinimumSizeGrowsTheCallingWindowOnlyWhereItIsSmaller) {
  struct Case {
    const char* what;
    double width, height, scale;
    json::Value args;
    double min_width, min_height;
    std::uint32_t physical_width, physical_height;
  } cases[] = {
      {"grown to fit at scale 1.5", 800, 600, 1.5,
       {{"minWidth", 1000}, {"minHeight", 500}, {"growToFit", true}}, 1000, 500, 1500, 900},
      {"minimum only", 800, 600, 1.5, {{"minWidth", 1000}, {"minHeight", 500}, {"growToFit", false}}, 1000, 500,
       1200, 900},
      {"already larger", 1400, 900, 1.0, {{"minWidth", 1000.5}, {"minHeight", -20}, {"growToFit", true}}, 1000.5,
       -20, 1400, 900},
  };
  for (const auto& c : cases) {
    test_support::WindowedApp app;
    app.add_window("main", 400, 300);
    auto window = app.add_window("notes", c.width, c.height, c.scale);
    ASSERT_EQ(run_in(app, registry_, "update_current_window_min_size", c.args, "notes"), Result<std::string>("null"))
        << c.what;
    auto state = window->snapshot();
    EXPECT_EQ(state.min_width, c.min_width) << c.what;
    EXPECT_EQ(state.min_height, c.min_height) << c.what;
    EXPECT_EQ(state.size.width, c.physical_width) << c.what;
    EXPECT_EQ(state.size.height, c.physical_height) << c.what;
    // Only the calling window.
    EXPECT_EQ(app.window("main") ? static_cast<platform::HeadlessWindow&>(*app.window("main")).snapshot().min_width : -1,
              0) << c.what;
  }
}

TEST_F(WindowCommandsTest, AMaximisedOrFullScreenWindowKeepsWhatItHas) {
  for (bool maximized : {true, false}) {
    test_support::WindowedApp app;
    auto window = app.add_window("main", 800, 600);
    // Each pass sets one flag: maximised on the first, full screen on the second.
    window->change([&](platform::HeadlessWindowState& s) { (maximized ? s.maximized : s.fullscreen) = true; });
    ASSERT_EQ(run_in(app, registry_, "update_current_window_min_size",
                     {{"minWidth", 1000}, {"minHeight", 700}, {"growToFit", true}}),
              Result<std::string>("null"));
    auto state = window->snapshot();
    // Neither window takes the minimum or grows; both keep their width of 800.
    EXPECT_EQ(state.min_width, 0);
    EXPECT_EQ(state.size.width, 800u);
  }
}

TEST_F(WindowCommandsTest, TheMinimumSizeNeedsItsNumbers) {
  test_support::WindowedApp app;
  app.add_window("main");
  auto missing = run_in(app, registry_, "update_current_window_min_size", {{"minWidth", 1}, {"growToFit", true}});
  ASSERT_FALSE(missing);
  // A missing minHeight fails while the arguments are read, with the missing-key text.
  EXPECT_EQ(missing.error(),
            "invalid args `minHeight` for command `update_current_window_min_size`: command "
            "update_current_window_min_size missing required key minHeight");
  // A string where a number belongs is refused too.
  EXPECT_FALSE(run_in(app, registry_, "update_current_window_min_size",
                      {{"minWidth", "1"}, {"minHeight", 1}, {"growToFit", true}}));
}

class OpenVaultWindowTest : public WindowCommandsTest {
 protected:
  // A shell script is written at the executable path. It records its arguments, then where its
  // three standard streams lead, and renames the record into place.
  OpenVaultWindowTest() {
    fs::create_directories(vault_);
    // Records its arguments, one a line, then renames the record into
    // place so the test never reads half of it.
    test_support::write_script(program_,
                               "out=\"$(dirname \"$0\")/args\"\n"
                               "printf '%s\\n' \"$@\" > \"$out.tmp\"\n"
                               "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); c=$(readlink /proc/$$/fd/2)\n"
                               "printf '%s\\n' \"$a\" \"$b\" \"$c\" >> \"$out.tmp\"\n"
                               "mv \"$out.tmp\" \"$out\"\n");
  }

  // Known folders with only the executable set. std::nullopt means the executable cannot be
  // located.
  platform::KnownFolders folders_with(std::optional<fs::path> executable) {
    platform::KnownFolders folders;
    folders.executable = std::move(executable);
    return folders;
  }

  // The recorded arguments of the started program (waited for: it runs on
  // by itself).
  std::vector<std::string> recorded() {
    // The script writes its record next to itself, in bin.
    const fs::path record = temp_.path() / "bin" / "args";
    // Polls up to 600 times at 50 ms, about 30 seconds. The record is removed after reading, so
    // the next case waits for a fresh one.
    for (int i = 0; i < 600 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(record);
    return lines;
  }

  test_support::TempFolder temp_{"brelto-vault-window"};
  fs::path vault_ = temp_.path() / "My Vault";
  fs::path program_ = temp_.path() / "bin" / "brelto";
};

TEST_F(OpenVaultWindowTest, StartsTheExecutableForTheCanonicalVaultWithItsColour) {
  test_support::WindowedApp app(folders_with(program_));
  fs::create_symlink(vault_, temp_.path() / "link");
  const std::string canonical = fs::canonical(vault_).string();
  struct Case {
    json::Value args;
    std::vector<std::string> expected;
  } cases[] = {
      {{{"vaultPath", (temp_.path() / "link").string()}, {"vaultColor", " Purple "}},
       {"--brelto-vault-instance", canonical, "--brelto-vault-color", "purple"}},
      {{{"vaultPath", vault_.string()}, {"vaultColor", "teal"}}, {"--brelto-vault-instance", canonical}},
      {{{"vaultPath", vault_.string()}, {"vaultColor", ""}}, {"--brelto-vault-instance", canonical}},
      {{{"vaultPath", vault_.string()}, {"vaultColor", nullptr}}, {"--brelto-vault-instance", canonical}},
      {{{"vaultPath", vault_.string()}}, {"--brelto-vault-instance", canonical}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run_in(app, registry_, "open_vault_in_new_window", c.args), Result<std::string>("null")) << c.args.dump();
    std::vector<std::string> lines = recorded();
    // The three extra lines are the stream targets the script appended.
    ASSERT_EQ(lines.size(), c.expected.size() + 3) << c.args.dump();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 3), c.expected);
    // Its standard streams are the null device.
    for (auto it = lines.end() - 3; it != lines.end(); ++it) EXPECT_EQ(*it, "/dev/null");
  }
}

TEST_F(OpenVaultWindowTest, RefusesWhatIsNoVaultFolderAndAProgramThatCannotStart) {
  test_support::write_text_file(temp_.path() / "note.md", "x");
  test_support::WindowedApp app(folders_with(program_));
  // A file is refused as not being a directory.
  EXPECT_EQ(run_in(app, registry_, "open_vault_in_new_window", {{"vaultPath", (temp_.path() / "note.md").string()}}),
            Result<std::string>(fail("Vault path must be a directory")));
  auto missing = run_in(app, registry_, "open_vault_in_new_window", {{"vaultPath", (temp_.path() / "gone").string()}});
  ASSERT_FALSE(missing);
  // A missing folder fails with the "Vault is not available: " prefix followed by the system's
  // error text.
  EXPECT_EQ(missing.error().rfind("Vault is not available: ", 0), 0u) << missing.error();
  EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
  // A NUL inside the path fails with the same prefix.
  auto nul = run_in(app, registry_, "open_vault_in_new_window", {{"vaultPath", vault_.string() + std::string("\0x", 2)}});
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().rfind("Vault is not available: ", 0), 0u);

  test_support::WindowedApp nowhere(folders_with(std::nullopt));
  auto unknown = run_in(nowhere, registry_, "open_vault_in_new_window", {{"vaultPath", vault_.string()}});
  ASSERT_FALSE(unknown);
  // With no executable location, the error names the lookup failure.
  EXPECT_EQ(unknown.error().rfind("Failed to locate brelto executable: ", 0), 0u) << unknown.error();

  test_support::WindowedApp gone(folders_with(temp_.path() / "bin" / "missing"));
  auto failed = run_in(gone, registry_, "open_vault_in_new_window", {{"vaultPath", vault_.string()}});
  ASSERT_FALSE(failed);
  // An executable path with nothing there fails when the program is started, with the system's
  // error text.
  EXPECT_EQ(failed.error(), "Failed to open vault window: No such file or directory");
}

TEST(VaultWindowCommandLine, NamesTheVaultThenTheColour) {
  // The program comes first, then the instance flag and the vault. The colour flag and its value
  // follow only when a colour is given.
  EXPECT_EQ(vault_window_command_line("/b", "/v", std::nullopt),
            (std::vector<std::string>{"/b", "--brelto-vault-instance", "/v"}));
  EXPECT_EQ(vault_window_command_line("/b", "/v", "red"),
            (std::vector<std::string>{"/b", "--brelto-vault-instance", "/v", "--brelto-vault-color", "red"}));
}

}  // namespace
}  // namespace brelto::commands
