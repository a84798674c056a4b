// The start-up thread of the MCP bridge: what it reads from the vault list
// and what it logs, with a real vault list in a temp configuration folder.

#include "shell/desktop_runtime/ws_bridge_startup.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/bare_app.hpp"
#include "support/config_sandbox.hpp"
#include "support/log_capture.hpp"

namespace brelto::shell {
namespace {

using test_support::LogRecord;
constexpr const char* kTarget = "brelto_lib::desktop_runtime";
// The Info record expected whenever no active vault is found, including after a vault list that
// could not be read.
const LogRecord kNoActiveVault{log::Level::Info, kTarget, "ws-bridge not started: no active vault selected"};

// Each case gives the vault list file (or none), the result the stubbed start returns, the paths
// that start must be given, and the exact log records.
TEST(WsBridgeStartup, StartsOnceForTheTrimmedActiveVaultOrSaysWhyNot) {
  struct Case {
    std::optional<std::string> vault_list;  // none: no file
    Result<std::string> start_result;
    std::vector<std::string> started;       // the paths handed to the start
    std::vector<LogRecord> logged;
  };
  // Blank values count as no vault, including tab and the ideographic space U+3000; the path is
  // trimmed before it is passed on; a failed start is logged as Warn with the error appended; a
  // truncated list logs its parse error and then the no-vault record.
  const Case cases[] = {
      {std::nullopt, std::string("started"), {}, {kNoActiveVault}},
      {R"({"vaults":[],"active_vault":null})", std::string("started"), {}, {kNoActiveVault}},
      {R"({"vaults":[],"active_vault":" \t\u3000 "})", std::string("started"), {}, {kNoActiveVault}},
      {R"({"vaults":[],"active_vault":"  /work/notes \n"})", std::string("started"), {"/work/notes"}, {}},
      {R"({"vaults":[],"active_vault":"/work/notes"})", fail("MCP bridge vault is not available: /work/notes"),
       {"/work/notes"},
       {{log::Level::Warn, kTarget, "Failed to start ws-bridge: MCP bridge vault is not available: /work/notes"}}},
      // An unreadable list is logged, then counts as no active vault.
      {"{\"vaults\":", std::string("started"), {},
       {{log::Level::Warn, kTarget,
         "Failed to load active vault for ws-bridge startup: Failed to parse vault list: EOF while parsing a value "
         "at line 1 column 10"},
        kNoActiveVault}},
  };
  for (const Case& c : cases) {
    // A fresh sandbox and app for each case, so one case's `vaults.json` never carries into the
    // next.
    test_support::ConfigSandbox sandbox;
    if (c.vault_list) sandbox.write("vaults.json", *c.vault_list);
    test_support::BareApp app;
    std::vector<std::string> started;
    test_support::ScopedLogCapture capture;
    // The stub checks that it was given the same app, records the vault path, and returns the
    // case's canned result.
    start_ws_bridge_at_startup(app, [&](platform::AppHandle& given, const std::string& vault) -> Result<std::string> {
      EXPECT_EQ(&given, &app);
      started.push_back(vault);
      return c.start_result;
    });
    const std::string label = c.vault_list.value_or("no file");
    EXPECT_EQ(started, c.started) << label;
    EXPECT_EQ(capture.records(), c.logged) << label;
  }
}

TEST(WsBridgeStartup, WithoutTheBridgeSubsystemNothingStarts) {
  test_support::ConfigSandbox sandbox;
  sandbox.write("vaults.json", R"({"vaults":[],"active_vault":"/work/notes"})");
  // The bridge subsystem provides no start hook here, so the one-argument call starts nothing and
  // logs nothing, even though an active vault is set.
  EXPECT_FALSE(ws_bridge_start_hook());
  test_support::BareApp app;
  test_support::ScopedLogCapture capture;
  start_ws_bridge_at_startup(app);
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace
}  // namespace brelto::shell
