// The permission catalog: its modules in byte order, the allow-/deny- rule
// and its few exceptions, and the default sets in their written order.

#include "platform/permissions/permission_catalog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/permissions/permission_data.hpp"

namespace brelto::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The catalog is built once and shared by every test here.
const PermissionCatalog& catalog() {
  static const PermissionCatalog built = build_permission_catalog();
  return built;
}

// An unknown name throws logic_error, so a missing module fails the test with its name instead of
// returning an end iterator.
const ModulePermissions& module(std::string_view name) {
  auto it = catalog().find(name);
  if (it == catalog().end()) throw std::logic_error("no module " + std::string(name));
  return it->second;
}

// This looks up a permission by its exact identifier and throws logic_error naming it if the
// module lacks it.
const PermissionEntry& permission(std::string_view module_name, std::string_view identifier) {
  const auto& permissions = module(module_name).permissions;
  auto it = permissions.find(identifier);
  if (it == permissions.end()) throw std::logic_error("no permission " + std::string(identifier));
  return it->second;
}

// This returns the default set's members in their written order, which is not sorted.
std::vector<std::string> default_members(std::string_view name) { return module(name).default_set->members; }

// The identifiers come in the catalog's iteration order, which the tests below expect to be byte
// order.
std::vector<std::string> identifiers(std::string_view name) {
  std::vector<std::string> ids;
  for (const auto& [id, entry] : module(name).permissions) ids.push_back(id);
  return ids;
}

// "core" sorts before "core:app" as its prefix, and "core:window" sorts before "deep-link" because
// 'c' < 'd'.
TEST(PermissionCatalog, ModulesComeInByteOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : catalog()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                "core:resources", "core:tray", "core:webview", "core:window", "deep-link",
                                "dialog", "log", "notification", "opener", "process", "updater"));
}

struct ModuleSize {
  const char* name;
  std::size_t permissions;
  std::size_t defaults;
};

// Most modules have an allow and a deny permission per command, which makes the count even. The
// opener has 7: three commands give 6, plus allow-default-urls with no deny. core has none because
// its default set only names other modules' defaults. The sizes add up: 0 + 32 + 8 + 10 + 44 + 16
// + 2 + 24 + 36 + 158 + 8 + 10 + 2 + 34 + 7 + 4 + 8 = 403.
TEST(PermissionCatalog, EveryModuleHasItsSizes) {
  const ModuleSize sizes[] = {
      {"core", 0, 9},          {"core:app", 32, 8},     {"core:event", 8, 4},     {"core:image", 10, 5},
      {"core:menu", 44, 22},   {"core:path", 16, 8},    {"core:resources", 2, 1}, {"core:tray", 24, 12},
      {"core:webview", 36, 4}, {"core:window", 158, 28}, {"deep-link", 8, 1},     {"dialog", 10, 3},
      {"log", 2, 1},           {"notification", 34, 17}, {"opener", 7, 3},        {"process", 4, 2},
      {"updater", 8, 4},
  };
  std::size_t total = 0;
  for (const ModuleSize& size : sizes) {
    const ModulePermissions& entry = module(size.name);
    EXPECT_EQ(entry.permissions.size(), size.permissions) << size.name;
    ASSERT_TRUE(entry.default_set) << size.name;
    // Every default set is called "default", has an empty description, and no module has other
    // sets or a global scope schema.
    EXPECT_EQ(entry.default_set->identifier, "default");
    EXPECT_EQ(entry.default_set->description, "");
    EXPECT_EQ(entry.default_set->members.size(), size.defaults) << size.name;
    EXPECT_THAT(entry.permission_sets, IsEmpty());
    EXPECT_FALSE(entry.global_scope_schema);
    total += entry.permissions.size();
  }
  EXPECT_EQ(total, 403u);
}

TEST(PermissionCatalog, EveryCommandHasItsAllowAndDenyPermission) {
  for (const ModuleData& module_data : kPermissionModules) {
    for (std::string_view command : module_data.commands) {
      // permission_identifier turns a command into its identifier, for example set_icon into
      // allow-set-icon. Each such allow permission admits exactly its own command, and the
      // matching deny permission denies it.
      const PermissionEntry& allow = permission(module_data.name, permission_identifier("allow", command));
      EXPECT_THAT(allow.allowed_commands, ElementsAre(std::string(command)));
      EXPECT_THAT(allow.denied_commands, IsEmpty());
      const PermissionEntry& deny = permission(module_data.name, permission_identifier("deny", command));
      EXPECT_THAT(deny.allowed_commands, IsEmpty());
      EXPECT_THAT(deny.denied_commands, ElementsAre(std::string(command)));
    }
  }
  for (const auto& [name, entry] : catalog()) {
    for (const auto& [id, permission] : entry.permissions) {
      // Each map key must equal the identifier stored in its entry. No permission carries a
      // description, denied scope, platform list or version.
      EXPECT_EQ(id, permission.identifier);
      EXPECT_FALSE(permission.description);
      EXPECT_FALSE(permission.denied_scope);
      EXPECT_FALSE(permission.platforms);
      EXPECT_FALSE(permission.version);
      // Only the opener's default URLs carry a scope.
      EXPECT_EQ(permission.allowed_scope.has_value(), name == "opener" && id == "allow-default-urls");
    }
  }
}

TEST(PermissionCatalog, DefaultSetsNameWhatExists) {
  for (const auto& [name, entry] : catalog()) {
    std::set<std::string> seen;
    for (const std::string& member : entry.default_set->members) {
      // A member listed twice fails here, because std::set::insert reports false for a duplicate.
      EXPECT_TRUE(seen.insert(member).second) << name << " lists " << member << " twice";
      if (name == "core") {
        // core's members take the form "<module>:default". Dropping the 8 characters of ":default"
        // must leave a catalog key, for example core:path.
        ASSERT_TRUE(member.ends_with(":default")) << member;
        EXPECT_TRUE(catalog().count(member.substr(0, member.size() - 8))) << member;
      } else {
        EXPECT_TRUE(member.starts_with("allow-")) << member;
        EXPECT_TRUE(entry.permissions.count(member)) << name << " has no " << member;
      }
    }
  }
}

// Lookups are exact and case-sensitive, and single-instance is not a module at all.
TEST(PermissionCatalog, LookupsAreExact) {
  auto core = catalog().find(std::string_view("core"));
  ASSERT_NE(core, catalog().end());
  EXPECT_THAT(core->second.permissions, IsEmpty());
  EXPECT_THAT(core->second.default_set->members,
              ElementsAre("core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                          "core:app:default", "core:image:default", "core:resources:default",
                          "core:menu:default", "core:tray:default"));
  EXPECT_EQ(catalog().find(std::string_view("Core:app")), catalog().end());
  EXPECT_EQ(catalog().find(std::string_view("core:APP")), catalog().end());
  EXPECT_EQ(catalog().find(std::string_view("single-instance")), catalog().end());
}

// Identifiers sort with every allow- before every deny-, while default members keep their written
// order.
TEST(PermissionCatalog, CoreModulesKeepTheirOrders) {
  EXPECT_THAT(identifiers("core:event"),
              ElementsAre("allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten", "deny-emit",
                          "deny-emit-to", "deny-listen", "deny-unlisten"));
  EXPECT_THAT(default_members("core:event"),
              ElementsAre("allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"));
  EXPECT_THAT(default_members("core:app"),
              ElementsAre("allow-version", "allow-name", "allow-ui-host-version", "allow-identifier",
                          "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                          "allow-supports-multiple-windows"));
  // The framework-version command sorts between these two.
  const auto app = identifiers("core:app");
  // In byte order 's' < 'u' < 'v', which places supports-multiple-windows, ui-host-version and
  // version at 13, 14 and 15.
  EXPECT_EQ(app[13], "allow-supports-multiple-windows");
  EXPECT_EQ(app[14], "allow-ui-host-version");
  EXPECT_EQ(app[15], "allow-version");
  // allow-exit exists in core:app but is left out of its default set.
  EXPECT_TRUE(module("core:app").permissions.count("allow-exit"));
  EXPECT_THAT(default_members("core:app"), ::testing::Not(::testing::Contains("allow-exit")));
  EXPECT_THAT(default_members("core:webview"), ElementsAre("allow-get-all-webviews", "allow-webview-position",
                                                           "allow-webview-size", "allow-internal-toggle-devtools"));
  EXPECT_THAT(permission("core:webview", "allow-print").allowed_commands, ElementsAre("print"));
  EXPECT_THAT(identifiers("core:resources"), ElementsAre("allow-close", "deny-close"));
  EXPECT_THAT(permission("core:menu", "allow-remove").allowed_commands, ElementsAre("remove"));
  EXPECT_THAT(permission("core:tray", "allow-set-icon").allowed_commands, ElementsAre("set_icon"));
  // core:menu has 44 permissions, 22 allow and 22 deny, so index 21 is the last allow and 22 the
  // first deny.
  const auto menu = identifiers("core:menu");
  EXPECT_EQ(menu.front(), "allow-append");
  EXPECT_EQ(menu[21], "allow-text");
  EXPECT_EQ(menu[22], "deny-append");
  EXPECT_EQ(menu.back(), "deny-text");
}

TEST(PermissionCatalog, WindowModuleKeepsItsOrders) {
  // The 158 identifiers are 79 allow and 79 deny, so index 78 is the last allow and 79 the first
  // deny.
  const auto window = identifiers("core:window");
  ASSERT_EQ(window.size(), 158u);
  EXPECT_EQ(window[0], "allow-activity-name");
  EXPECT_EQ(window[78], "allow-unminimize");
  EXPECT_EQ(window[79], "deny-activity-name");
  EXPECT_EQ(window[157], "deny-unminimize");
  auto before = [&](std::string_view a, std::string_view b) {
    auto ia = std::find(window.begin(), window.end(), a);
    auto ib = std::find(window.begin(), window.end(), b);
    return ia != window.end() && ib != window.end() && ia < ib;
  };
  // These pairs test byte order. set-focus is a prefix of set-focusable. '-' sorts below 'i' in
  // set-max-size. "inner" sorts before "inter", and "internal" before "is" ('n' < 's'). 'd' sorts
  // before 'r' after "start-".
  EXPECT_TRUE(before("allow-set-focus", "allow-set-focusable"));
  EXPECT_TRUE(before("allow-set-max-size", "allow-set-maximizable"));
  EXPECT_TRUE(before("allow-inner-size", "allow-internal-toggle-maximize"));
  EXPECT_TRUE(before("allow-internal-toggle-maximize", "allow-is-always-on-top"));
  EXPECT_TRUE(before("allow-start-dragging", "allow-start-resize-dragging"));

  const auto defaults = default_members("core:window");
  EXPECT_EQ(defaults.front(), "allow-get-all-windows");
  EXPECT_EQ(defaults.back(), "allow-internal-toggle-maximize");
  // No setter, toggle-maximize or start-dragging permission is in the window defaults, even though
  // allow-set-size exists and admits set_size.
  for (const std::string& member : defaults) {
    EXPECT_FALSE(member.starts_with("allow-set-")) << member;
    EXPECT_NE(member, "allow-toggle-maximize");
    EXPECT_NE(member, "allow-start-dragging");
  }
  EXPECT_THAT(permission("core:window", "allow-set-size").allowed_commands, ElementsAre("set_size"));
}

TEST(PermissionCatalog, PluginExceptions) {
  // allow-ask and allow-confirm both admit the message command, and deny-ask allows nothing.
  EXPECT_THAT(permission("dialog", "allow-ask").allowed_commands, ElementsAre("message"));
  EXPECT_THAT(permission("dialog", "allow-confirm").allowed_commands, ElementsAre("message"));
  EXPECT_THAT(permission("dialog", "deny-confirm").denied_commands, ElementsAre("message"));
  EXPECT_THAT(permission("dialog", "deny-ask").allowed_commands, IsEmpty());
  EXPECT_THAT(identifiers("dialog"), ElementsAre("allow-ask", "allow-confirm", "allow-message", "allow-open",
                                                 "allow-save", "deny-ask", "deny-confirm", "deny-message",
                                                 "deny-open", "deny-save"));
  EXPECT_THAT(default_members("dialog"), ElementsAre("allow-message", "allow-save", "allow-open"));

  EXPECT_THAT(identifiers("opener"),
              ElementsAre("allow-default-urls", "allow-open-path", "allow-open-url", "allow-reveal-item-in-dir",
                          "deny-open-path", "deny-open-url", "deny-reveal-item-in-dir"));
  // allow-default-urls grants no command. It carries only a scope of four single-key maps, each
  // holding a url pattern.
  const PermissionEntry& urls = permission("opener", "allow-default-urls");
  EXPECT_THAT(urls.allowed_commands, IsEmpty());
  EXPECT_THAT(urls.denied_commands, IsEmpty());
  ASSERT_TRUE(urls.allowed_scope);
  std::vector<std::string> patterns;
  for (const ScopeValue& value : *urls.allowed_scope) {
    ASSERT_EQ(value.kind, ScopeValue::Kind::Map);
    ASSERT_EQ(value.entries.size(), 1u);
    EXPECT_EQ(value.entries[0].first, "url");
    patterns.push_back(value.find("url")->text);
  }
  EXPECT_THAT(patterns, ElementsAre("mailto:*", "tel:*", "http://*", "https://*"));
  EXPECT_THAT(default_members("opener"),
              ElementsAre("allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"));

  // The updater's defaults keep their written order rather than byte order, and allow-download
  // admits the download command.
  EXPECT_THAT(default_members("updater"),
              ElementsAre("allow-check", "allow-download", "allow-install", "allow-download-and-install"));
  EXPECT_THAT(permission("updater", "allow-download").allowed_commands, ElementsAre("download"));
  const auto notification = default_members("notification");
  EXPECT_EQ(notification.front(), "allow-is-permission-granted");
  EXPECT_EQ(notification.back(), "allow-permission-state");
  EXPECT_THAT(default_members("deep-link"), ElementsAre("allow-get-current"));
}

}  // namespace
}  // namespace brelto::platform
