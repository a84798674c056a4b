/*
 * Decides whether a page may call a command, and whether the opener may open a URL.
 * build_permission_authority assembles the catalog, an allowed-command table built from row data,
 * and the opener's URL scope. authorize checks a command first against deny grants, then collects
 * every allowed grant whose context and labels admit the caller. Table keys pass through
 * command_key, so a "core:" module lands under the "plugin:" prefix. Every refusal carries the
 * same fixed text.
 */
#include "platform/permissions/permission_authority.hpp"

#include <stdexcept>

namespace brelto::platform {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kCorePrefix = "core:";

// Patterns keep the group's order. An empty group gives an empty list, which any_matches treats as
// matching no label.
std::vector<GlobPattern> compile_group(std::span<const std::string_view> group) {
  std::vector<GlobPattern> patterns;
  for (std::string_view text : group) {
    Result<GlobPattern> pattern = GlobPattern::compile(text);
    // The context build has no caller to report to: it stops here.
    if (!pattern) throw std::runtime_error("a parse result held an error: " + pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

bool context_admits(const CommandContext& context, const CommandCaller& caller) {
  // A local context admits only app pages. A remote context admits only non-app pages whose URL
  // matches its pattern, and remote_url is read only on that path.
  if (context.is_local()) return caller.app_page;
  return !caller.app_page && context.remote_url->matches(caller.page_url);
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  for (const GlobPattern& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

// The webview and window pattern lists are alternatives, so either label may match, but the
// context must admit the caller in both cases.
bool grant_admits(const CommandGrant& grant, const CommandCaller& caller) {
  return context_admits(grant.context, caller) &&
         (any_matches(grant.webview_patterns, caller.webview_label) ||
          any_matches(grant.window_patterns, caller.window_label));
}

// The "url" texts of a scope list; values of another form are skipped.
bool any_url_matches(const std::vector<ScopeValue>& values, std::string_view url) {
  for (const ScopeValue& value : values) {
    const ScopeValue* pattern_text = value.find("url");
    if (!pattern_text || pattern_text->kind != ScopeValue::Kind::Text) continue;
    // The text is compiled again on each call. A pattern that fails to compile is skipped and does
    // not count as an error.
    Result<GlobPattern> pattern = GlobPattern::compile(pattern_text->text);
    if (pattern && pattern->matches(url)) return true;
  }
  return false;
}

}  // namespace

std::string command_key(std::string_view module, std::string_view command) {
  // For example, module "core:event" with command "listen" gives "plugin:event|listen", and module
  // "fs" with command "read" gives "plugin:fs|read".
  if (module.starts_with(kCorePrefix)) module.remove_prefix(kCorePrefix.size());
  std::string key(kPluginPrefix);
  key.append(module).append("|").append(command);
  return key;
}

std::string command_refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

Result<std::vector<const CommandGrant*>> authorize(const PermissionAuthority& authority, std::string_view command,
                                                   const CommandCaller& caller) {
  const bool framework_command = command.starts_with(kPluginPrefix);
  // The channel data fetch command succeeds with an empty grant list. So do non-framework commands
  // from the app page when app_command_check is off.
  if (framework_command && command == kChannelDataFetchCommand) return std::vector<const CommandGrant*>{};
  if (!framework_command && caller.app_page && !authority.app_command_check) {
    return std::vector<const CommandGrant*>{};
  }
  // Denial wins over any allowed grant. A deny grant needs only its context to admit the caller,
  // and labels are not checked.
  if (auto denied = authority.denied_commands.find(command); denied != authority.denied_commands.end()) {
    for (const CommandGrant& grant : denied->second) {
      if (context_admits(grant.context, caller)) return fail(command_refusal_text(command));
    }
  }
  std::vector<const CommandGrant*> admitting;
  if (auto row = authority.allowed_commands.find(command); row != authority.allowed_commands.end()) {
    for (const CommandGrant& grant : row->second) {
      if (grant_admits(grant, caller)) admitting.push_back(&grant);
    }
  }
  // A command with no row and a command whose grants all refuse the caller get the same refusal.
  if (admitting.empty()) return fail(command_refusal_text(command));
  return admitting;
}

bool opener_url_allowed(const PermissionAuthority& authority, std::string_view url) {
  auto scope = authority.module_scopes.find(std::string_view("opener"));
  // With no opener scope, every URL is refused. A URL matching the deny list is refused even when
  // the allow list also matches.
  if (scope == authority.module_scopes.end()) return false;
  if (any_url_matches(scope->second.deny, url)) return false;
  return any_url_matches(scope->second.allow, url);
}

CommandPermissionTable build_command_permission_table(std::span<const CommandRowData> rows,
                                                      std::span<const std::string_view> main_group,
                                                      std::span<const std::string_view> file_group) {
  CommandPermissionTable table;
  for (const CommandRowData& row : rows) {
    for (std::string_view command : row.commands) {
      std::vector<std::span<const std::string_view>> groups;
      switch (row.form) {
        case GrantForm::BothGroups:
          groups = {main_group, file_group};
          break;
        case GrantForm::MainGroupOnly:
          groups = {main_group};
          break;
        case GrantForm::Doubled:
          // Doubled makes four grants, with each group repeated.
          groups = {main_group, main_group, file_group, file_group};
          break;
      }
      std::vector<CommandGrant> grants;
      for (auto group : groups) {
        // Only window patterns are set. The context and the webview patterns keep their defaults.
        CommandGrant grant;
        grant.window_patterns = compile_group(group);
        grants.push_back(std::move(grant));
      }
      // If two rows produce the same key, the later row replaces the earlier grants.
      table.insert_or_assign(command_key(row.module, command), std::move(grants));
    }
  }
  return table;
}

PermissionAuthority build_permission_authority() {
  PermissionAuthority authority;
  authority.catalog = build_permission_catalog();
  authority.allowed_commands = build_command_permission_table(kCommandRows, kMainGroup, kFileGroup);
  // Both groups take the opener's default set, so its URL scope comes in
  // once for each: the list keeps both copies.
  AccessScope opener;
  for (int group = 0; group < 2; ++group) {
    for (std::string_view url : permission_data::kOpenerDefaultUrls) {
      ScopeValue value = ScopeValue::empty_map();
      value.insert("url", ScopeValue::of_text(std::string(url)));
      opener.allow.push_back(std::move(value));
    }
  }
  authority.module_scopes.emplace("opener", std::move(opener));
  // Each command scope gets a fresh, empty state store under the same reference.
  for (const auto& [reference, scope] : authority.command_scopes) authority.command_scope_states.emplace(reference, ScopeStateStore{});
  return authority;
}

}  // namespace brelto::platform
