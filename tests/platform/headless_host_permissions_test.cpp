// The headless host admits or refuses the page's framework and plug-in
// commands by the calling window, before any handler sees them.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/headless_host.hpp"

namespace brelto::platform {
namespace {

using AclJson = nlohmann::ordered_json;

// Holds the host's output lines as parsed JSON. The mutex is there because output may be written
// from more than one thread.
struct AclRecorder {
  std::mutex mutex;
  std::vector<AclJson> lines;
};

TEST(HeadlessHostPermissions, RefusesFrameworkCommandsTheWindowMayNotCall) {
  AclRecorder recorder;
  std::vector<std::string> handled;
  AppBuilder builder;
  // Records every command that reaches the handler, as "window command". Refused commands never
  // get here.
  builder.invoke_handler([&](AppHandle&, CommandCall& call) {
    handled.push_back(call.window_label + " " + call.name);
    call.reply(std::string("null"));
    return true;
  });
  AppContext context;
  context.version = "1.0.0";
  WindowConfig main;
  main.label = "main";
  main.width = 800;
  main.height = 600;
  context.windows = {main};
  // These rules decide which calling window may use which command.
  context.permissions = build_permission_authority();
  HeadlessOptions options;
  options.output = [&](std::string_view line) {
    std::lock_guard lock(recorder.mutex);
    recorder.lines.push_back(AclJson::parse(line));
  };
  options.runtime = {2, 2};
  HeadlessApp app(std::move(builder), std::move(context), KnownFolders{}, std::move(options));
  // The expected outcomes are: window file-3 is refused the dialog command that main may call;
  // settings is refused is_focused; a line with no window is refused; the app's own get_log_status
  // and the menu popup are admitted for file-3.
  const std::vector<std::string> lines = {
      R"({"id":1,"cmd":"plugin:dialog|open","window":"file-3"})",
      R"({"id":2,"cmd":"plugin:dialog|open","window":"main"})",
      R"({"id":3,"cmd":"plugin:window|is_focused","window":"settings"})",
      R"({"id":4,"cmd":"plugin:log|log"})",
      R"({"id":5,"cmd":"get_log_status","window":"file-3"})",
      R"({"id":6,"cmd":"plugin:menu|popup","window":"file-3"})",
      R"({"quit":true})",
  };
  // All lines are queued before run(); the quit line ends the loop, and only then does run()
  // return.
  for (const auto& line : lines) app.submit_line(line);
  EXPECT_EQ(app.run([](AppHandle&, const RunEvent&) {}), 0);

  std::map<int, AclJson> replies;
  for (const auto& line : recorder.lines) {
    // Lines without an id, such as the ready and exit lines, are skipped.
    if (line.contains("id")) replies[line["id"].get<int>()] = line;
  }
  EXPECT_EQ(replies[1]["error"], "Command plugin:dialog|open not allowed by ACL");
  EXPECT_EQ(replies[2]["ok"], nullptr);
  EXPECT_EQ(replies[3]["error"], "Command plugin:window|is_focused not allowed by ACL");
  EXPECT_EQ(replies[4]["error"], "Command plugin:log|log not allowed by ACL");
  EXPECT_EQ(replies[5]["ok"], nullptr);
  EXPECT_EQ(replies[6]["ok"], nullptr);
  // Only the admitted commands reached the handler, in the order they were submitted.
  EXPECT_EQ(handled, (std::vector<std::string>{"main plugin:dialog|open", "file-3 get_log_status",
                                               "file-3 plugin:menu|popup"}));
}

}  // namespace
}  // namespace brelto::platform
