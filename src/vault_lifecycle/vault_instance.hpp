#pragma once
// The arguments of a process started for one vault.

#include <optional>
#include <string>
#include <vector>

namespace brelto::vault_lifecycle {

struct VaultInstanceArgs {
  std::string vault_path;            // byte for byte the argument, never empty
  std::optional<std::string> color;  // a workspace colour name, trimmed and lower-cased
};

// Reads `--brelto-vault-instance <path>` (the first occurrence decides;
// missing or empty path: none) and `--brelto-vault-color <colour>` from an
// argument list.
std::optional<VaultInstanceArgs> vault_instance_args_from(const std::vector<std::string>& args);

// The same, over this process's own arguments, read afresh.
std::optional<VaultInstanceArgs> vault_instance_launch_args();

}  // namespace brelto::vault_lifecycle
