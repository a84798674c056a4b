/*
 * Registers the reveal command, whose single "path" argument is moved straight into
 * reveal_path_in_file_manager.
 */
#include "commands/vault/reveal/reveal_commands.hpp"

#include <string>
#include <utility>

#include "commands/vault/reveal/reveal_path.hpp"
#include "dispatch/command_registry.hpp"

namespace brelto::commands {

void register_reveal_commands(dispatch::CommandRegistry& registry) {
  registry.add("reveal_path_in_file_manager", {"path"},
               [](std::string path) { return reveal_path_in_file_manager(std::move(path)); });
}

}  // namespace brelto::commands
