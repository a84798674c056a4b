// The permission authority: which window may call which framework or
// plug-in command, the refusal text, the scope tables and the opener's URLs.

#include "platform/permissions/permission_authority.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace brelto::platform {
namespace {

using ::testing::IsEmpty;

// The authority is built once and shared by every test here. Tests that change it build their own
// copy instead.
const PermissionAuthority& authority() {
  static const PermissionAuthority built = build_permission_authority();
  return built;
}

// A grant belongs to a group only if its window patterns have the same texts in the same order.
// The same patterns in another order count as neither group.
bool is_group(const CommandGrant& grant, std::span<const std::string_view> group) {
  if (grant.window_patterns.size() != group.size()) return false;
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (grant.window_patterns[i].text() != group[i]) return false;
  }
  return true;
}

// Each row must have one of three shapes: main then file, main alone, or main, main, file, file.
// The four-grant shape appears only under plugin:event|. The counts check each other: 100 + 13 + 4
// = 117 rows and 100·2 + 13 + 4·4 = 229 grants. Main grants are 100 + 13 + 8 = 121 and file grants
// are 100 + 8 = 108. The pattern total, 121·2 + 108·1 = 350, fits a main group of two patterns and
// a file group of one.
TEST(CommandPermissionTable, HasItsRowsAndGrants) {
  const auto& table = authority().allowed_commands;
  std::size_t both = 0, main_only = 0, doubled = 0, grants = 0, main_grants = 0, file_grants = 0, patterns = 0;
  for (const auto& [key, row] : table) {
    ASSERT_FALSE(row.empty()) << key;
    for (const CommandGrant& grant : row) {
      EXPECT_TRUE(grant.context.is_local()) << key;
      EXPECT_THAT(grant.webview_patterns, IsEmpty());
      EXPECT_FALSE(grant.scope_reference);
      ++grants;
      patterns += grant.window_patterns.size();
      if (is_group(grant, kMainGroup)) {
        ++main_grants;
      } else if (is_group(grant, kFileGroup)) {
        ++file_grants;
      } else {
        ADD_FAILURE() << key << " has a grant of neither group";
      }
    }
    if (row.size() == 2 && is_group(row[0], kMainGroup) && is_group(row[1], kFileGroup)) ++both;
    if (row.size() == 1 && is_group(row[0], kMainGroup)) ++main_only;
    if (row.size() == 4 && is_group(row[0], kMainGroup) && is_group(row[1], kMainGroup) &&
        is_group(row[2], kFileGroup) && is_group(row[3], kFileGroup)) {
      ++doubled;
      EXPECT_TRUE(key.starts_with("plugin:event|")) << key;
    }
  }
  EXPECT_EQ(table.size(), 117u);
  EXPECT_EQ(both, 100u);
  EXPECT_EQ(main_only, 13u);
  EXPECT_EQ(doubled, 4u);
  EXPECT_EQ(grants, 229u);
  EXPECT_EQ(main_grants, 121u);
  EXPECT_EQ(file_grants, 108u);
  EXPECT_EQ(patterns, 350u);
  // The table iterates in key order, so these are its smallest and largest keys.
  EXPECT_EQ(table.begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(table.rbegin()->first, "plugin:window|unminimize");
}

// Every command a module's default set allows has a row (but for log and
// notification); for the modules whose rows are exactly their default sets,
// nothing else does.
TEST(CommandPermissionTable, FollowsTheDefaultSets) {
  // For modules outside this set, rows may go beyond the defaults. For example, the file group may
  // call plugin:window|set_title and start_dragging, yet core:window's default set has neither.
  const auto& catalog = authority().catalog;
  const std::set<std::string> exact = {"core:app",       "core:event", "core:image", "core:menu",
                                       "core:path",      "core:resources", "deep-link", "dialog",
                                       "opener",         "process"};
  for (const auto& [name, entry] : catalog) {
    // core is skipped because its default set names other modules' default sets, not permissions
    // of its own.
    if (name == "core") continue;
    std::set<std::string> allowed;
    // at throws if a default member names a permission the module lacks, which fails the test
    // loudly.
    for (const std::string& member : entry.default_set->members) {
      for (const std::string& command : entry.permissions.at(member).allowed_commands) allowed.insert(command);
    }
    std::set<std::string> rows;
    // command_key with an empty command gives the module's key prefix. For core:window that is
    // "plugin:window|".
    const std::string prefix = command_key(name, "");
    for (const auto& [key, row] : authority().allowed_commands) {
      if (key.starts_with(prefix)) rows.insert(key.substr(prefix.size()));
    }
    // The log and notification plug-ins have no rows at all.
    if (name == "log" || name == "notification") {
      EXPECT_THAT(rows, IsEmpty()) << name;
      continue;
    }
    for (const std::string& command : allowed) EXPECT_TRUE(rows.count(command)) << name << " " << command;
    if (exact.count(name)) {
      EXPECT_EQ(rows, allowed) << name;
    }
  }
}

struct AuthorizeCase {
  const char* window;
  const char* command;
  bool admitted;
};

class Authorize : public ::testing::TestWithParam<AuthorizeCase> {};

// Every caller here uses the same text for both labels and sets the third field to true, as all
// local-caller tests do. An admitted call returns the grants that matched, and a refusal carries
// this exact text.
TEST_P(Authorize, AdmitsOrRefusesWithTheText) {
  const AuthorizeCase& c = GetParam();
  auto result = authorize(authority(), c.command, CommandCaller{c.window, c.window, true, {}});
  if (c.admitted) {
    ASSERT_TRUE(result) << c.window << " " << c.command << ": " << result.error();
    EXPECT_FALSE(result->empty());
  } else {
    ASSERT_FALSE(result) << c.window << " " << c.command;
    EXPECT_EQ(result.error(), "Command " + std::string(c.command) + " not allowed by ACL");
  }
}

// Labels are matched whole and case-sensitively, so MAIN, main2 and file are refused. "file-"
// passes because the star may match nothing. Commands with no row are refused for every window.
// Lookup is also case-sensitive, so Is_focused is refused. "plugin:core:window|…" never exists,
// because command_key drops the core prefix.
INSTANTIATE_TEST_SUITE_P(
    Windows, Authorize,
    ::testing::Values(
        // The main group: main and every "note-" label, whatever follows.
        AuthorizeCase{"main", "plugin:dialog|open", true}, AuthorizeCase{"note-", "plugin:dialog|open", true},
        AuthorizeCase{"note-a/b", "plugin:process|restart", true},
        AuthorizeCase{"note-12", "plugin:updater|check", true},
        AuthorizeCase{"main", "plugin:updater|download_and_install", true},
        AuthorizeCase{"note-3", "plugin:webview|set_webview_zoom", true},
        AuthorizeCase{"main", "plugin:window|show", true},
        AuthorizeCase{"main", "plugin:window|start_resize_dragging", true},
        AuthorizeCase{"main", "plugin:app|ui_host_version", true},
        // The file group.
        AuthorizeCase{"file-7", "plugin:dialog|open", false},
        AuthorizeCase{"file-7", "plugin:process|restart", false},
        AuthorizeCase{"file-7", "plugin:deep-link|get_current", false},
        AuthorizeCase{"file-7", "plugin:updater|check", false},
        AuthorizeCase{"file-7", "plugin:webview|set_webview_zoom", false},
        AuthorizeCase{"file-7", "plugin:window|show", false},
        AuthorizeCase{"file-7", "plugin:window|start_resize_dragging", false},
        AuthorizeCase{"file-7", "plugin:menu|popup", true}, AuthorizeCase{"file-7", "plugin:opener|open_url", true},
        AuthorizeCase{"file-7", "plugin:window|close", true},
        AuthorizeCase{"file-7", "plugin:window|set_title", true},
        AuthorizeCase{"file-7", "plugin:window|start_dragging", true},
        AuthorizeCase{"file-7", "plugin:window|toggle_maximize", true},
        AuthorizeCase{"file-7", "plugin:webview|create_webview_window", true},
        AuthorizeCase{"file-7", "plugin:tray|set_icon_with_as_template", true},
        AuthorizeCase{"file-", "plugin:event|listen", true},
        // Labels that only look like a group.
        AuthorizeCase{"MAIN", "plugin:window|is_focused", false},
        AuthorizeCase{"Note-1", "plugin:window|is_focused", false},
        AuthorizeCase{"main2", "plugin:window|is_focused", false},
        AuthorizeCase{"xmain", "plugin:window|is_focused", false},
        AuthorizeCase{"file", "plugin:window|is_focused", false},
        AuthorizeCase{"settings", "plugin:event|emit", false},
        AuthorizeCase{"main", "plugin:window|is_focused", true},
        AuthorizeCase{"note-1", "plugin:window|internal_toggle_maximize", true},
        AuthorizeCase{"file-1", "plugin:window|internal_toggle_maximize", true},
        // No row: refused everywhere.
        AuthorizeCase{"main", "plugin:opener|open_path", false}, AuthorizeCase{"main", "plugin:app|app_show", false},
        AuthorizeCase{"main", "plugin:log|log", false}, AuthorizeCase{"main", "plugin:notification|notify", false},
        AuthorizeCase{"main", "plugin:window|hide", false}, AuthorizeCase{"main", "plugin:window|maximize", false},
        AuthorizeCase{"main", "plugin:window|set_size", false},
        AuthorizeCase{"main", "plugin:webview|webview_close", false},
        AuthorizeCase{"main", "plugin:window|Is_focused", false},
        AuthorizeCase{"main", "plugin:core:window|is_focused", false},
        AuthorizeCase{"main", "plugin:", false}));

// The emit row is main, main, file, file. The main window matches both main grants, so the result
// holds two pointers into the authority's own row, in row order.
TEST(Authorize, EmitFromMainIsAdmittedByBothMainGrants) {
  auto result = authorize(authority(), "plugin:event|emit", CommandCaller{"main", "main", true, {}});
  ASSERT_TRUE(result);
  const auto& row = authority().allowed_commands.at("plugin:event|emit");
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ((*result)[0], &row[0]);
  EXPECT_EQ((*result)[1], &row[1]);
}

// Commands without the plugin: form pass from any local window, even settings, with no grants.
// This is because app_command_check is off in a freshly built authority.
TEST(Authorize, AppCommandsFromTheAppPageAreNotTested) {
  for (const char* window : {"main", "file-1", "settings"}) {
    auto result = authorize(authority(), "get_log_status", CommandCaller{window, window, true, {}});
    ASSERT_TRUE(result) << window;
    EXPECT_THAT(*result, IsEmpty());
  }
  auto fetch = authorize(authority(), kChannelDataFetchCommand, CommandCaller{"settings", "settings", true, {}});
  EXPECT_TRUE(fetch);
}

// With the third field false and an outside URL, even app commands are refused, with the same
// text.
TEST(Authorize, AnotherPageIsRefusedEveryCommand) {
  const CommandCaller remote{"main", "main", false, "https://example.com/"};
  for (const char* command : {"get_log_status", "plugin:event|emit", "plugin:window|is_focused"}) {
    auto result = authorize(authority(), command, remote);
    ASSERT_FALSE(result) << command;
    EXPECT_EQ(result.error(), "Command " + std::string(command) + " not allowed by ACL");
  }
}

// Once the flag is on, get_log_status is checked like any other command, and it is refused because
// it has no row.
TEST(Authorize, TheCheckFlagTestsAppCommandsToo) {
  PermissionAuthority strict = build_permission_authority();
  strict.app_command_check = true;
  EXPECT_FALSE(authorize(strict, "get_log_status", CommandCaller{"main", "main", true, {}}));
}

// Any entry under the command in denied_commands refuses the call, even though an allowed row for
// it exists.
TEST(Authorize, ADeniedRowWins) {
  PermissionAuthority denying = build_permission_authority();
  denying.denied_commands["plugin:window|title"].emplace_back();
  auto result = authorize(denying, "plugin:window|title", CommandCaller{"main", "main", true, {}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Command plugin:window|title not allowed by ACL");
}

// Only the opener has a module scope. Its allow list holds the four URL patterns twice, in the
// same order both times.
TEST(PermissionAuthority, FreshScopeTables) {
  const PermissionAuthority& a = authority();
  EXPECT_THAT(a.denied_commands, IsEmpty());
  EXPECT_THAT(a.command_scopes, IsEmpty());
  EXPECT_THAT(a.command_scope_states, IsEmpty());
  EXPECT_THAT(a.module_scope_state.resolved, IsEmpty());
  EXPECT_FALSE(a.app_command_check);
  ASSERT_EQ(a.module_scopes.size(), 1u);
  const AccessScope& opener = a.module_scopes.at("opener");
  EXPECT_THAT(opener.deny, IsEmpty());
  std::vector<std::string> urls;
  for (const ScopeValue& value : opener.allow) urls.push_back(value.find("url")->text);
  EXPECT_THAT(urls, ::testing::ElementsAre("mailto:*", "tel:*", "http://*", "https://*", "mailto:*", "tel:*",
                                           "http://*", "https://*"));
  EXPECT_EQ(a.module_scopes.find(std::string_view("dialog")), a.module_scopes.end());
}

TEST(OpenerScope, OpensMailPhoneAndWebLinksOnly) {
  struct UrlCase {
    const char* url;
    bool allowed;
  };
  const UrlCase cases[] = {
      {"https://example.com/a/b?c=d#e", true},
      {"http://127.0.0.1:8080/", true},
      {"mailto:someone@example.com", true},
      {"tel:+441234567", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/file", false},
      {"breltoplugin://localhost/x", false},
      {"vuvarerizi://localhost/f/a", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.com", false},
      {" https://example.com", false},
      {"", false},
  };
  for (const UrlCase& c : cases) EXPECT_EQ(opener_url_allowed(authority(), c.url), c.allowed) << c.url;
}

TEST(OpenerScope, ADeniedPatternWins) {
  PermissionAuthority a = build_permission_authority();
  ScopeValue blocked = ScopeValue::empty_map();
  blocked.insert("url", ScopeValue::of_text("https://blocked.example/*"));
  a.module_scopes.at("opener").deny.push_back(blocked);
  EXPECT_FALSE(opener_url_allowed(a, "https://blocked.example/x"));
  EXPECT_TRUE(opener_url_allowed(a, "https://fine.example/x"));
}

// A main group with a pattern that cannot compile makes the build throw, instead of producing a
// table that lacks the grant.
TEST(CommandPermissionTable, APatternThatDoesNotCompileStopsTheBuild) {
  constexpr std::string_view broken[] = {"note-["};
  EXPECT_THROW(build_command_permission_table(kCommandRows, broken, kFileGroup), std::runtime_error);
}

// A module name starting with "core:" loses that prefix. The result is "plugin:" + module + "|" +
// command.
TEST(CommandKey, DropsTheCorePrefix) {
  EXPECT_EQ(command_key("core:window", "set_title"), "plugin:window|set_title");
  EXPECT_EQ(command_key("deep-link", "get_current"), "plugin:deep-link|get_current");
}

}  // namespace
}  // namespace brelto::platform
