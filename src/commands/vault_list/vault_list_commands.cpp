#include "commands/vault_list/vault_list_commands.hpp"

#include <utility>

#include "vault_lifecycle/vault_list.hpp"

namespace brelto::commands {

void register_vault_list_commands(dispatch::CommandRegistry& registry) {
  registry.add("load_vault_list", {}, [] { return vault_lifecycle::read_vault_list(); });
  // A faulty `list` is refused by the dispatcher before the file is touched.
  registry.add("save_vault_list", {"list"}, [](vault_lifecycle::VaultList list) { return vault_lifecycle::write_vault_list(std::move(list)); });
}

}  // namespace brelto::commands
