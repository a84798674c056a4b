/*
 * Reads the vault's cached entries and drops the git-ignored ones when asked, opening no note on
 * disk.
 */
#include "commands/vault/listing/vault_snapshot.hpp"

#include <utility>

#include "vault/cache/cache_snapshot.hpp"
#include "vault/git_ignore/hide_gitignored.hpp"

namespace brelto::commands {

std::optional<std::vector<brelto::vault::VaultEntry>> read_vault_snapshot(const std::filesystem::path& vault,
                                                                          bool hide) {
  auto cached = vault::cache::read_cache_snapshot(vault);
  // No usable cache gives nothing rather than an error, so the caller can tell a missing cache
  // from an empty vault.
  if (!cached) return std::nullopt;
  return brelto::vault::hide_gitignored_entries(vault, std::move(*cached), hide);
}

}  // namespace brelto::commands
