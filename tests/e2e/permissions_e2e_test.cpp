// The page's framework and plug-in commands through the real executable:
// refused by the calling window's label with the refusal text, while the
// application's own commands answer from any window.

#include <gtest/gtest.h>

#include <string>

#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;

// Sends one command from `window` and returns its reply line.
Json call_from(HostSession& host, const std::string& id, const std::string& command, const std::string& window) {
  host.send(Json{{"id", id}, {"cmd", command}, {"args", Json::object()}, {"window", window}});
  for (int i = 0; i < 50; ++i) {
    Json line = host.next();
    if (line.contains("id") && line["id"] == id) return line;
  }
  ADD_FAILURE() << "no reply to " << id;
  return {};
}

TEST(PermissionsE2E, FrameworkCommandsAreAdmittedByWindow) {
  Sandbox sandbox;
  HostSession host(sandbox);

  struct Case {
    const char* command;
    const char* window;
    bool admitted;
  };
  const Case cases[] = {
      {"plugin:dialog|open", "file-1", false},        {"plugin:process|restart", "file-1", false},
      {"plugin:updater|check", "file-1", false},      {"plugin:window|show", "file-1", false},
      {"plugin:window|is_focused", "settings", false}, {"plugin:window|is_focused", "MAIN", false},
      {"plugin:opener|open_path", "main", false},     {"plugin:notification|notify", "main", false},
      {"plugin:dialog|open", "main", true},           {"plugin:menu|popup", "file-1", true},
      {"plugin:window|set_title", "note-4", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "p" + std::to_string(n++);
    Json reply = call_from(host, id, c.command, c.window);
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    const std::string refusal = "Command " + std::string(c.command) + " not allowed by ACL";
    if (c.admitted) {
      // Admitted: it reaches the handlers, which serve none of these here.
      EXPECT_NE(reply["error"], refusal) << c.window << " " << c.command;
    } else {
      EXPECT_EQ(reply["error"], refusal) << c.window << " " << c.command;
    }
  }

  // The application's own commands are not held to the table.
  Json own = call_from(host, "own", "get_log_status", "file-1");
  EXPECT_TRUE(own.contains("ok")) << own.dump();
  Json own_elsewhere = call_from(host, "own2", "get_log_status", "settings");
  EXPECT_TRUE(own_elsewhere.contains("ok")) << own_elsewhere.dump();

  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

}  // namespace
}  // namespace brelto::e2e
