#include "commands/vault/boundary/default_vault_path.hpp"

#include <optional>
#include <string>

#include "app_config/environment.hpp"

namespace brelto::commands::vault {

Result<std::filesystem::path> default_vault_path() {
  // The same home folder that `~` expands to, so the two always agree.
  const auto& environment = app_config::active_environment();
  std::optional<std::filesystem::path> home = environment.home_dir ? environment.home_dir() : std::nullopt;
  if (!home || home->empty()) return fail(std::string("Could not determine Documents directory"));
  return *home / "Documents" / "Getting Started";
}

}  // namespace brelto::commands::vault
