#include "vault_lifecycle/vault_instance.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "platform/process_info.hpp"
#include "settings/workspace_colors.hpp"

namespace brelto::vault_lifecycle {

std::optional<VaultInstanceArgs> vault_instance_args_from(const std::vector<std::string>& args) {
  auto flag = std::find(args.begin(), args.end(), "--brelto-vault-instance");
  if (flag == args.end() || std::next(flag) == args.end() || std::next(flag)->empty()) return std::nullopt;
  VaultInstanceArgs result{*std::next(flag), std::nullopt};
  // The colour is looked for in the whole list; one the workspace colours
  // do not name is dropped and the vault path stays.
  auto color = std::find(args.begin(), args.end(), "--brelto-vault-color");
  if (color != args.end() && std::next(color) != args.end() && is_valid_utf8(*std::next(color))) {
    result.color = settings::trimmed_ascii_lowercase(*std::next(color));
  }
  return result;
}

std::optional<VaultInstanceArgs> vault_instance_launch_args() {
  return vault_instance_args_from(platform::current_process_arguments());
}

}  // namespace brelto::vault_lifecycle
