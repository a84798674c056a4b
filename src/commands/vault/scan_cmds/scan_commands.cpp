/*
 * Builds the vault listings that respect the hide-gitignored setting and registers reload_vault.
 * list_vault_with_settings reads through the note cache and filters only when the setting is on,
 * the list is non-empty and a .gitignore can apply; otherwise it returns the cache's shared list
 * untouched. The tree listing filters only when a cache exists, and the folder listing filters
 * folders before laying icons on them. reload_vault checks the path against the vault list, widens
 * the asset scope and forces a rescan before filtering.
 */
#include "commands/vault/scan_cmds/scan_commands.hpp"

#include <memory>
#include <string>
#include <system_error>

#include <fmt/core.h>

#include "asset_scope/allow_vault_asset_scope.hpp"
#include "commands/vault/scan_cmds/hide_gitignored_flag.hpp"
#include "dispatch/command_registry.hpp"
#include "vault/cache/cache_snapshot.hpp"
#include "vault/cache/cached_scan.hpp"
#include "vault/cache/vault_folder_check.hpp"
#include "vault/folder_icons/apply_folder_icons.hpp"
#include "vault/folder_icons/folder_icons_file.hpp"
#include "vault/git_ignore/folder_tree_record.hpp"
#include "vault/git_ignore/gitignore_presence.hpp"
#include "vault/git_ignore/hide_gitignored.hpp"
#include "vault_boundary/active_vault.hpp"

namespace brelto::commands {

namespace fs = std::filesystem;

Result<ListedEntries> list_vault_with_settings(const fs::path& vault) {
  auto listed = vault::cache::list_vault_through_cache(vault);
  if (!listed) return fail(std::move(listed).error());
  ListedEntries reply{std::move(listed->entries)};
  // With the setting off or nothing listed, the cached vector itself goes out, with no copy.
  if (!hide_gitignored_flag() || reply.entries->empty()) return reply;
  // What the walk learnt spares the filter a second walk and another
  // question to git; with no `.gitignore` that can apply, the shared list
  // goes out as it is.
  const brelto::vault::GitignoreFactsScope facts(vault, listed->gitignore);
  if (!brelto::vault::gitignore_can_apply(vault)) return reply;
  // Only here is a new vector built, replacing the shared pointer; the cache's own list is read
  // through a const reference and stays as it was.
  reply.entries = std::make_shared<const std::vector<brelto::vault::VaultEntry>>(
      brelto::vault::hide_gitignored_entries(vault, *reply.entries, true));
  return reply;
}

Result<std::optional<std::vector<brelto::vault::VaultEntry>>> list_vault_tree_with_settings(const fs::path& vault) {
  auto cached = vault::cache::list_vault_tree_cached(vault);
  if (!cached) return fail(std::move(cached).error());
  if (!*cached) return std::optional<std::vector<brelto::vault::VaultEntry>>{};
  return std::optional<std::vector<brelto::vault::VaultEntry>>{
      brelto::vault::hide_gitignored_entries(vault, std::move(**cached), hide_gitignored_flag())};
}

Result<std::vector<brelto::vault::FolderNode>> list_vault_folders_with_icons(const fs::path& vault) {
  std::error_code error;
  if (!fs::is_directory(vault, error)) return fail(fmt::format("Not a directory: {}", vault.string()));
  // Icons are applied to the already filtered tree, so hidden folders receive none.
  auto tree = brelto::vault::hide_gitignored_folders(vault, brelto::vault::list_folder_tree(vault, vault), hide_gitignored_flag());
  brelto::vault::apply_folder_icons(tree, brelto::vault::read_vault_folder_icons(vault));
  return tree;
}

namespace {

Result<std::vector<brelto::vault::VaultEntry>> reload_vault(const dispatch::CallContext& call, const std::string& path) {
  auto listed = vault_boundary::resolve_listed_vault(path);
  if (!listed) return fail(std::move(listed).error());
  const std::string vault = listed->native();
  // The asset scope only ever widens to a vault folder: a file is refused
  // as the scan would refuse it (a missing path fails the scope's own way).
  std::error_code error;
  // If exists cannot tell, it returns false and the folder check is skipped along with it.
  if (fs::exists(*listed, error)) {
    if (auto folder = vault::cache::check_vault_folder(*listed); !folder) return fail(std::move(folder).error());
  }
  // The scope is widened before the rescan, so it stays widened even when the rescan then fails.
  if (auto allowed = asset_scope::allow_vault_asset_scope(call.app, vault); !allowed) return fail(std::move(allowed).error());

  auto entries = vault::cache::rescan_vault_cache(vault);
  // A failed rescan returns its error as it is, with no filtering.
  if (!entries) return entries;
  return brelto::vault::hide_gitignored_entries(vault, std::move(*entries), hide_gitignored_flag());
}

}  // namespace

void register_scan_commands(dispatch::CommandRegistry& registry) {
  registry.add("reload_vault", {"path"},
               [](const dispatch::CallContext& call, std::string path) { return reload_vault(call, path); });
}

}  // namespace brelto::commands
