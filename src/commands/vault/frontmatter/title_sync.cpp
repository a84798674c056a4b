/*
 * Runs the title sync on one note after settling its vault and checking that the path stays inside
 * it.
 */
#include "commands/vault/frontmatter/title_sync.hpp"

#include <utility>
#include <vector>

#include "vault/parsing/sync_title.hpp"
#include "vault_boundary/boundary.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::commands {

Result<bool> sync_note_title(std::string path, std::optional<std::string> vault_path) {
  auto vault = vault_boundary::select_note_vault(vault_path, path);
  if (!vault) return fail(std::move(vault).error());
  auto target = vault_boundary::resolve_path_in_active_vault(*vault, path, false);
  if (!target) return fail(std::move(target).error());
  auto synced = brelto::vault::sync_title_frontmatter(*target);
  if (!synced) return fail(std::move(synced).error());
  // The caches are told only when the note was rewritten; a title that already matched leaves them
  // alone, and the reply is false.
  if (synced->has_value()) vault_changes::mark_vault_paths_changed(vault->root, std::vector<std::string>{*target});
  return synced->has_value();
}

}  // namespace brelto::commands
