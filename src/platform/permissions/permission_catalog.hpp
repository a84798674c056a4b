#pragma once
// The vocabulary of named permissions for the framework's and the desktop
// plug-ins' commands: per module, which permissions exist, which commands
// each allows or denies, with which scope values, and what the module's
// default set gathers. Text keys sort byte by byte (std::string's order).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelto::platform {

// A JSON-like value of a scope list: a text, or a map from text keys to
// values, kept sorted by key.
struct ScopeValue {
  enum class Kind { Text, Map } kind = Kind::Text;
  std::string text;
  std::vector<std::pair<std::string, ScopeValue>> entries;

  static ScopeValue of_text(std::string value);
  static ScopeValue empty_map() { return ScopeValue{Kind::Map, {}, {}}; }
  // Adds or replaces `key`, keeping the map sorted.
  void insert(std::string key, ScopeValue value);
  const ScopeValue* find(std::string_view key) const;

  friend bool operator==(const ScopeValue&, const ScopeValue&) = default;
};

struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<ScopeValue>> allowed_scope;
  std::optional<std::vector<ScopeValue>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint32_t> version;
};

struct PermissionSetEntry {
  std::string identifier;
  std::string description;
  // Bare identifiers of the module's own permissions, or "<module>:default";
  // in the order written.
  std::vector<std::string> members;
};

struct ModulePermissions {
  std::optional<PermissionSetEntry> default_set;
  std::map<std::string, PermissionEntry, std::less<>> permissions;
  std::map<std::string, PermissionSetEntry, std::less<>> permission_sets;
  std::optional<std::string> global_scope_schema;
};

using PermissionCatalog = std::map<std::string, ModulePermissions, std::less<>>;

// "allow-" or "deny-" followed by the command with '_' written as '-'.
std::string permission_identifier(std::string_view prefix, std::string_view command);

// The catalog of every module in kPermissionModules.
PermissionCatalog build_permission_catalog();

}  // namespace brelto::platform
