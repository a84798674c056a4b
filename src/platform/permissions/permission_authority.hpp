#pragma once
// The permission authority: which framework and plug-in commands the page
// may call, from which windows, and with which scopes. Window `main` and
// labels "note-*" form the main group, labels "file-*" the file group; any
// other window may call no framework or plug-in command. The application's
// own commands are not tested when the caller is the application's own page.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/permissions/glob_pattern.hpp"
#include "platform/permissions/permission_catalog.hpp"
#include "platform/permissions/permission_data.hpp"

namespace brelto::platform {

// The origin a grant admits: absent pattern = the application's own page.
struct CommandContext {
  std::optional<GlobPattern> remote_url;
  bool is_local() const { return !remote_url.has_value(); }
};

struct CommandGrant {
  CommandContext context;
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  std::optional<std::uint64_t> scope_reference;
};

// Command key ("plugin:window|set_title") to its grants, in row order.
using CommandPermissionTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct AccessScope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

using CommandScopeTable = std::map<std::uint64_t, AccessScope>;
using ModuleScopeTable = std::map<std::string, AccessScope, std::less<>>;

// Scope values in the form a plug-in reads them; filled as they are read.
struct ScopeStateStore {
  std::map<std::string, AccessScope, std::less<>> resolved;
};

struct PermissionAuthority {
  PermissionCatalog catalog;
  CommandPermissionTable allowed_commands;
  CommandPermissionTable denied_commands;
  CommandScopeTable command_scopes;
  ModuleScopeTable module_scopes;
  std::map<std::uint64_t, ScopeStateStore> command_scope_states;
  ScopeStateStore module_scope_state;
  // Also test the application's own commands from its own page.
  bool app_command_check = false;
};

// Who calls: the window and web view labels and the page's origin.
struct CommandCaller {
  std::string_view window_label;
  std::string_view webview_label;
  bool app_page = true;
  std::string_view page_url;  // for a page that is not the app's own
};

// "plugin:" + module without any "core:" prefix + "|" + command.
std::string command_key(std::string_view module, std::string_view command);

// "Command <name> not allowed by ACL".
std::string command_refusal_text(std::string_view command);

// The grants that admit the call, in row order (empty when the call is not
// tested); otherwise the refusal text.
Result<std::vector<const CommandGrant*>> authorize(const PermissionAuthority& authority, std::string_view command,
                                                   const CommandCaller& caller);

// Whether the opener may open `url` with the system's default handler: no
// denied pattern matches and an allowed one does.
bool opener_url_allowed(const PermissionAuthority& authority, std::string_view url);

// The rows, each grant with patterns compiled afresh. A pattern that does
// not compile throws std::runtime_error: the context build cannot go on.
CommandPermissionTable build_command_permission_table(std::span<const CommandRowData> rows,
                                                      std::span<const std::string_view> main_group,
                                                      std::span<const std::string_view> file_group);

// The whole authority from the constant tables.
PermissionAuthority build_permission_authority();

}  // namespace brelto::platform
