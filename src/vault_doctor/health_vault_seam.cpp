// Today's body of the seam: the vault and path checks of the note commands,
// written out for the one command that needs them before those commands
// exist. The known vaults are those of the vault list (the default
// "Getting Started" vault joins them with the vault creation code).

#include "vault_doctor/health_vault_seam.hpp"

#include <vector>

#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "vault_lifecycle/vault_list.hpp"

namespace brelto::vault_doctor {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBoundaryTarget = "vault";
constexpr std::string_view kNoActiveVault = "No active vault selected";
constexpr std::string_view kVaultUnavailable = "Active vault is not available";
constexpr std::string_view kVaultMismatch = "Vault path must match the active vault";
constexpr std::string_view kOutsideVault = "Path must stay inside the active vault";

// root is what relative note paths are joined to in resolve_path_in_vault; canonical_root is what
// every equality and containment test uses.
struct VaultRoot {
  fs::path root;            // as the page or the list spells it
  fs::path canonical_root;  // for comparisons
};

// Only the six ASCII whitespace characters count, and an empty string is blank, so an empty
// active_vault means no active vault.
bool is_blank(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

// Tests as a component-wise prefix, so root /v does not contain /vx/a.md, while /v/a.md and /v
// itself are inside. Empty components, which a trailing separator yields, are skipped on both
// sides.
bool is_inside(const fs::path& path, const fs::path& root) {
  auto at = path.begin();
  for (const auto& part : root) {
    if (part.empty()) continue;
    while (at != path.end() && at->empty()) ++at;
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  return true;
}

// Counts non-empty components: /a/b counts the root, a and b, giving 3.
std::size_t depth(const fs::path& path) {
  std::size_t count = 0;
  for (const auto& part : path) count += part.empty() ? 0 : 1;
  return count;
}

// Any failure to canonicalise, a target that is not a directory, or an error from that test all
// give kVaultUnavailable, so a file path or a dangling link ends here.
Result<VaultRoot> open_vault_root(std::string_view text) {
  VaultRoot vault{vault::normalize_user_path(text), {}};
  std::error_code ec;
  vault.canonical_root = fs::canonical(vault.root, ec);
  if (ec || !fs::is_directory(vault.canonical_root, ec) || ec) return fail(std::string(kVaultUnavailable));
  return vault;
}

// An unset or blank active_vault yields an empty optional, not an error; a set one that cannot be
// opened is an error.
Result<std::optional<VaultRoot>> read_active_vault() {
  auto list = vault_lifecycle::read_vault_list();
  if (!list) return fail(std::move(list).error());
  if (!list->active_vault || is_blank(*list->active_vault)) return std::optional<VaultRoot>{};
  auto vault = open_vault_root(*list->active_vault);
  if (!vault) return fail(std::move(vault).error());
  return std::optional<VaultRoot>(std::move(*vault));
}

// Candidates come from listed vaults, then the active vault, then hidden defaults, deduplicated by
// exact text only, so two spellings of one folder are both opened; candidates that fail to open
// are dropped silently.
std::vector<VaultRoot> known_vault_roots(const vault_lifecycle::VaultList& list) {
  std::vector<std::string> candidates;
  auto add = [&candidates](const std::string& text) {
    if (is_blank(text)) return;
    for (const auto& known : candidates) {
      if (known == text) return;
    }
    candidates.push_back(text);
  };
  for (const auto& entry : list.vaults) add(entry.path);
  if (list.active_vault) add(*list.active_vault);
  for (const auto& hidden : list.hidden_defaults) add(hidden);
  std::vector<VaultRoot> roots;
  for (const auto& candidate : candidates) {
    if (auto vault = open_vault_root(candidate)) roots.push_back(std::move(*vault));
  }
  return roots;
}

// A given path must open. It is taken when no vault is active, when it canonicalises to the active
// vault, or when it matches any known vault, and keeps its own spelling; otherwise kVaultMismatch.
// Without one, the active vault is used.
Result<VaultRoot> resolve_active_vault(const std::optional<std::string>& vault_path) {
  auto active = read_active_vault();
  if (!active) return fail(std::move(active).error());
  std::optional<VaultRoot> given;
  if (vault_path && !is_blank(*vault_path)) {
    auto opened = open_vault_root(*vault_path);
    if (!opened) return fail(std::string(kVaultUnavailable));
    given = std::move(*opened);
  }
  if (!*active) {
    if (given) return std::move(*given);
    return fail(std::string(kNoActiveVault));
  }
  if (!given) return std::move(**active);
  if (given->canonical_root == (*active)->canonical_root) return std::move(*given);
  auto list = vault_lifecycle::read_vault_list();
  if (!list) return fail(std::move(list).error());
  for (const auto& known : known_vault_roots(*list)) {
    if (known.canonical_root == given->canonical_root) return std::move(*given);
  }
  return fail(std::string(kVaultMismatch));
}

// The canonical form of a path whose last components may not exist yet.
Result<fs::path> canonicalize_allow_missing(const fs::path& path) {
  // Walks upward to the first existing ancestor, canonicalises it and re-appends the missing names
  // in their original order: /v/new/a.md with only /v present gives canonical(/v)/new/a.md.
  fs::path current = path;
  std::vector<fs::path> missing;
  for (;;) {
    std::error_code ec;
    if (fs::exists(current, ec) && !ec) {
      auto canonical = fs::canonical(current, ec);
      if (ec) return fail(std::string(kOutsideVault));
      for (auto name = missing.rbegin(); name != missing.rend(); ++name) canonical /= *name;
      return canonical;
    }
    const fs::path name = current.filename();
    // A missing . or .. is refused because it would be appended literally and could climb out past
    // the later component-wise containment test. Reaching the top without an existing ancestor
    // also fails, and every failure reports kOutsideVault.
    if (name.empty() || name == ".." || name == "." || !current.has_parent_path() ||
        current.parent_path() == current) {
      return fail(std::string(kOutsideVault));
    }
    missing.push_back(name);
    current = current.parent_path();
  }
}

// A relative path yields no vault, and so does an unreadable vault list, leaving the caller to
// fall back to the active vault; only canonicalisation errors are returned.
Result<std::optional<VaultRoot>> resolve_vault_arg(const std::string& path) {
  const fs::path normalized = vault::normalize_user_path(path);
  if (!normalized.is_absolute()) return std::optional<VaultRoot>{};
  auto canonical = canonicalize_allow_missing(normalized);
  if (!canonical) return fail(std::move(canonical).error());
  auto list = vault_lifecycle::read_vault_list();
  if (!list) return std::optional<VaultRoot>{};
  std::optional<VaultRoot> best;
  for (auto& known : known_vault_roots(*list)) {
    if (!is_inside(*canonical, known.canonical_root)) continue;
    // The deepest vault wins; among equally deep ones the last listed.
    if (!best || depth(known.canonical_root) >= depth(best->canonical_root)) best = std::move(known);
  }
  return best;
}

// The containment check runs on the canonical form, but the path returned is the candidate as
// spelled, relative input joined to vault.root.
Result<fs::path> resolve_path_in_vault(const VaultRoot& vault, const std::string& path) {
  const fs::path normalized = vault::normalize_user_path(path);
  const fs::path candidate = normalized.is_absolute() ? normalized : vault.root / normalized;
  auto canonical = canonicalize_allow_missing(candidate);
  if (!canonical) {
    log::warn(kBoundaryTarget, "path rejected (writable): {}: {}", path, canonical.error());
    return fail(std::move(canonical).error());
  }
  if (!is_inside(*canonical, vault.canonical_root)) {
    log::warn(kBoundaryTarget, "path rejected (outside root): {}", path);
    return fail(std::string(kOutsideVault));
  }
  return candidate;
}

}  // namespace

// A set vault_path, even a blank one that resolve_active_vault then ignores, goes through the
// active-vault checks. Without one, the deepest known vault holding an absolute path is used, else
// the active vault. The initial kNoActiveVault value is overwritten on both branches.
Result<fs::path> resolve_note_in_vault(const std::optional<std::string>& vault_path, const std::string& path) {
  Result<VaultRoot> vault = fail(std::string(kNoActiveVault));
  if (vault_path) {
    vault = resolve_active_vault(vault_path);
  } else {
    auto holder = resolve_vault_arg(path);
    if (!holder) return fail(std::move(holder).error());
    vault = *holder ? Result<VaultRoot>(std::move(**holder)) : resolve_active_vault(std::nullopt);
  }
  if (!vault) return fail(std::move(vault).error());
  return resolve_path_in_vault(*vault, path);
}

}  // namespace brelto::vault_doctor
