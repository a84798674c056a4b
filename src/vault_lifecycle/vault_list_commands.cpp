#include "vault_lifecycle/vault_list_commands.hpp"

#include <utility>

#include "vault_lifecycle/vault_list.hpp"

namespace brelto::vault_lifecycle {

void register_vault_list_commands(shell::CommandRegistry& registry) {
  registry.add("load_vault_list", {}, [] { return read_vault_list(); });
  // A faulty `list` is refused by the dispatcher before the file is touched.
  registry.add("save_vault_list", {"list"}, [](VaultList list) { return write_vault_list(std::move(list)); });
}

}  // namespace brelto::vault_lifecycle
