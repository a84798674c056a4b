/*
 * Decides which vault a command works in. Each call rereads the vault list and canonicalises
 * through the file system. open_vault_root is the one step that turns text into a VaultRoot, and
 * the readers and resolvers all pass through it. resolve_active_vault checks a given vault against
 * the active one, then against known_vault_roots. resolve_vault_arg picks the deepest known vault
 * holding an absolute path. select_note_vault and resolve_listed_vault send note and listing
 * commands through these.
 */
#include "vault_boundary/active_vault.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "paths/path_forms.hpp"
#include "vault_boundary/default_vault_path.hpp"
#include "vault_boundary/path_rules.hpp"
#include "vault_lifecycle/vault_list.hpp"

namespace brelto::vault_boundary {

namespace fs = std::filesystem;

Result<VaultRoot> open_vault_root(std::string_view text) {
  if (auto clean = refuse_nul_path(text); !clean) return fail(std::move(clean).error());
  // The normalized user spelling is kept as root for building paths; canonical_root is filled from
  // it next.
  VaultRoot vault{brelto::paths::normalize_user_path(text), {}};
  std::error_code ec;
  vault.canonical_root = fs::canonical(vault.root, ec);
  // Any canonicalisation error collapses to the same unavailable text, as does a path that is not
  // a folder.
  if (ec) return fail(std::string(kVaultUnavailable));
  const bool folder = fs::is_directory(vault.canonical_root, ec);
  if (ec || !folder) return fail(std::string(kVaultUnavailable));
  return vault;
}

Result<std::optional<VaultRoot>> read_active_vault() {
  auto list = vault_lifecycle::read_vault_list();
  if (!list) return fail(std::move(list).error());
  // An absent or white-space-only entry is success with no vault, not an error.
  if (!list->active_vault || is_blank(*list->active_vault)) return std::optional<VaultRoot>{};
  auto vault = open_vault_root(*list->active_vault);
  // Every failure of open_vault_root, the NUL text included, becomes the unavailable text here.
  if (!vault) return fail(std::string(kVaultUnavailable));
  return std::optional<VaultRoot>(std::move(*vault));
}

namespace {

bool is_known_vault(const VaultRoot& given, Status& error) {
  auto list = vault_lifecycle::read_vault_list();
  if (!list) {
    error = fail(std::move(list).error());
    return false;
  }
  for (const auto& known : known_vault_roots(*list)) {
    if (same_path(known.canonical_root, given.canonical_root)) return true;
  }
  return false;
}

}  // namespace

Result<VaultRoot> resolve_active_vault(const std::optional<std::string>& vault_path) {
  if (auto clean = refuse_nul_paths({vault_path}); !clean) return fail(std::move(clean).error());
  auto active = read_active_vault();
  if (!active) return fail(std::move(active).error());
  std::optional<VaultRoot> given;
  // A blank vault_path is treated like an absent one and falls back to the active vault.
  if (vault_path && !is_blank(*vault_path)) {
    auto opened = open_vault_root(*vault_path);
    if (!opened) return fail(std::string(kVaultUnavailable));
    given = std::move(*opened);
  }
  Status error;
  if (!*active) {
    if (!given) return fail(std::string(kNoActiveVault));
    if (is_known_vault(*given, error)) return std::move(*given);
    // error is set only when the list could not be read, and that failure is reported instead of a
    // mismatch.
    if (!error) return fail(std::move(error).error());
    return fail(std::string(kVaultMismatch));
  }
  if (!given) return std::move(**active);
  // The page's spelling of the vault is kept in every case below.
  if (same_path(given->canonical_root, (*active)->canonical_root)) return std::move(*given);
  // is_known_vault rereads the vault list, so this path reads it a second time.
  if (is_known_vault(*given, error)) return std::move(*given);
  if (!error) return fail(std::move(error).error());
  return fail(std::string(kVaultMismatch));
}

Result<VaultRoot> resolve_registered_vault(std::string_view vault_path) {
  if (auto clean = refuse_nul_path(vault_path); !clean) return fail(std::move(clean).error());
  // Blank is refused here instead of falling back to the active vault as resolve_active_vault
  // would.
  if (is_blank(vault_path)) return fail(std::string(kVaultUnavailable));
  return resolve_active_vault(std::string(vault_path));
}

void add_vault_candidate(std::vector<std::string>& candidates, std::string_view text) {
  if (is_blank(text)) return;
  for (const auto& known : candidates) {
    // The comparison is byte for byte, so "/v" and "/v/" both stay and may open to the same folder
    // twice.
    if (known == text) return;
  }
  candidates.emplace_back(text);
}

std::vector<VaultRoot> known_vault_roots(const vault_lifecycle::VaultList& list) {
  std::vector<std::string> candidates;
  for (const auto& entry : list.vaults) add_vault_candidate(candidates, entry.path);
  if (list.active_vault) add_vault_candidate(candidates, *list.active_vault);
  for (const auto& hidden : list.hidden_defaults) add_vault_candidate(candidates, hidden);
  if (auto fallback = default_vault_path()) add_vault_candidate(candidates, fallback->native());
  std::vector<VaultRoot> roots;
  roots.reserve(candidates.size());
  for (const auto& candidate : candidates) {
    if (auto vault = open_vault_root(candidate)) roots.push_back(std::move(*vault));
  }
  return roots;
}

Result<std::optional<VaultRoot>> resolve_vault_arg(std::string_view path) {
  if (auto clean = refuse_nul_path(path); !clean) return fail(std::move(clean).error());
  const fs::path normalized = brelto::paths::normalize_user_path(path);
  if (!normalized.is_absolute()) return std::optional<VaultRoot>{};
  auto canonical = canonicalize_allow_missing(normalized);
  if (!canonical) return fail(std::move(canonical).error());
  auto list = vault_lifecycle::read_vault_list();
  // Unlike resolve_active_vault, an unreadable list here means no holder rather than a failure.
  if (!list) return std::optional<VaultRoot>{};
  std::optional<VaultRoot> best;
  std::size_t best_depth = 0;
  for (auto& known : known_vault_roots(*list)) {
    if (!path_inside(*canonical, known.canonical_root)) continue;
    const std::size_t depth = path_depth(known.canonical_root);
    // `>=`: among equally deep vaults the one listed last wins.
    if (!best || depth >= best_depth) {
      best = std::move(known);
      best_depth = depth;
    }
  }
  return best;
}

Result<VaultRoot> select_note_vault(const std::optional<std::string>& vault_path, std::string_view note_path) {
  if (auto clean = refuse_nul_paths({vault_path, note_path}); !clean) return fail(std::move(clean).error());
  // A given vault_path, even a blank one, skips the note-path lookup.
  if (vault_path) return resolve_active_vault(vault_path);
  auto holder = resolve_vault_arg(note_path);
  if (!holder) return fail(std::move(holder).error());
  if (*holder) return std::move(**holder);
  return resolve_active_vault(std::nullopt);
}

Result<fs::path> resolve_listed_vault(std::string_view path) {
  if (auto clean = refuse_nul_path(path); !clean) return fail(std::move(clean).error());
  fs::path folder = brelto::paths::normalize_user_path(path);
  std::error_code ec;
  // Nothing to walk: the command's own check answers with its usual text.
  if (!fs::is_directory(folder, ec)) return folder;
  // The original text is passed on, and open_vault_root normalizes it again.
  auto vault = resolve_registered_vault(path);
  if (!vault) return fail(std::move(vault).error());
  return std::move(vault->root);
}

}  // namespace brelto::vault_boundary
