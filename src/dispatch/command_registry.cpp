/*
 * Holds the argument-error texts the dispatcher builds, plus the registry's name lookup and
 * insertion. insert throws std::logic_error when a name is not in the command table or already has
 * a body, so every body maps to exactly one table command.
 */
#include "dispatch/command_registry.hpp"

#include <fmt/core.h>

#include "dispatch/command_table.hpp"

namespace brelto::dispatch {

std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view cause) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause);
}

std::string missing_key_cause(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload_cause(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

// Returns nullptr for a name with no body; the pointer stays valid across later insertions,
// because std::map entries do not move.
const CommandPreparer* CommandRegistry::find(std::string_view name) const {
  auto it = bodies_.find(name);
  return it == bodies_.end() ? nullptr : &it->second;
}

void CommandRegistry::insert(std::string_view name, CommandPreparer preparer) {
  // A body belongs to a command of the table, once.
  if (find_command(name) == nullptr) throw std::logic_error("no command named " + std::string(name));
  // emplace leaves an existing entry in place and reports false, which is what detects a second
  // registration.
  if (!bodies_.emplace(std::string(name), std::move(preparer)).second) {
    throw std::logic_error("command " + std::string(name) + " is registered twice");
  }
}

}  // namespace brelto::dispatch
