/*
 * Turns the constant module tables into the permission catalog, and gives ScopeValue its
 * sorted-map operations. build_permission_catalog walks kPermissionModules and, for each module,
 * makes an allow/deny pair per command. It then lays the irregular permissions over those pairs,
 * wrapping each allowed URL in a one-key ScopeValue map, and attaches the default set last. Each
 * call builds a fresh catalog from the static data.
 */
#include "platform/permissions/permission_catalog.hpp"

#include <algorithm>

#include "platform/permissions/permission_data.hpp"

namespace brelto::platform {

ScopeValue ScopeValue::of_text(std::string value) {
  ScopeValue v;
  v.text = std::move(value);
  return v;
}

void ScopeValue::insert(std::string key, ScopeValue value) {
  kind = Kind::Map;
  // A binary search keeps `entries` ordered: inserting "b" into keys a, c finds c and places b
  // before it. An existing key is overwritten in place, so keys stay unique.
  auto at = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const auto& entry, const std::string& k) { return entry.first < k; });
  if (at != entries.end() && at->first == key) {
    at->second = std::move(value);
    return;
  }
  entries.emplace(at, std::move(key), std::move(value));
}

const ScopeValue* ScopeValue::find(std::string_view key) const {
  if (kind != Kind::Map) return nullptr;
  // This is a linear scan, so it does not depend on the sort order. The pointer refers into
  // `entries`, so a later insert on this map can invalidate it.
  for (const auto& [k, v] : entries) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  identifier.push_back('-');
  // Only '_' is rewritten: ("allow", "set_title") gives "allow-set-title".
  for (char c : command) identifier.push_back(c == '_' ? '-' : c);
  return identifier;
}

namespace {

PermissionEntry one_command_permission(std::string identifier, std::string_view allows, std::string_view denies) {
  PermissionEntry entry;
  entry.identifier = std::move(identifier);
  if (!allows.empty()) entry.allowed_commands.emplace_back(allows);
  if (!denies.empty()) entry.denied_commands.emplace_back(denies);
  return entry;
}

ModulePermissions module_permissions(const ModuleData& module_data) {
  ModulePermissions module;
  for (std::string_view command : module_data.commands) {
    std::string allow = permission_identifier("allow", command);
    std::string deny = permission_identifier("deny", command);
    // With insert_or_assign, a command listed twice yields one pair, not an error.
    module.permissions.insert_or_assign(allow, one_command_permission(allow, command, {}));
    module.permissions.insert_or_assign(deny, one_command_permission(deny, {}, command));
  }
  // Irregular entries come after the generated ones, so one that reuses a generated identifier
  // replaces that entry.
  for (const IrregularPermission& irregular : module_data.irregular) {
    PermissionEntry entry = one_command_permission(std::string(irregular.identifier), irregular.allows,
                                                   irregular.denies);
    if (!irregular.allowed_urls.empty()) {
      std::vector<ScopeValue> scope;
      for (std::string_view url : irregular.allowed_urls) {
        ScopeValue value = ScopeValue::empty_map();
        value.insert("url", ScopeValue::of_text(std::string(url)));
        scope.push_back(std::move(value));
      }
      entry.allowed_scope = std::move(scope);
    }
    module.permissions.insert_or_assign(entry.identifier, std::move(entry));
  }
  PermissionSetEntry defaults;
  defaults.identifier = "default";
  // Members are copied verbatim and are not checked against `permissions`.
  defaults.members.assign(module_data.default_set.begin(), module_data.default_set.end());
  module.default_set = std::move(defaults);
  return module;
}

}  // namespace

PermissionCatalog build_permission_catalog() {
  PermissionCatalog catalog;
  for (const ModuleData& module_data : kPermissionModules) catalog.insert_or_assign(std::string(module_data.name), module_permissions(module_data));
  return catalog;
}

}  // namespace brelto::platform
