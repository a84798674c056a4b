#include "commands/vault/deletion/batch_delete.hpp"

#include "commands/vault/deletion/attachment_sweep.hpp"
#include "commands/vault/deletion/note_trash.hpp"
#include "vault_boundary/boundary.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::commands {

Result<std::vector<std::string>> batch_delete_notes(const std::vector<std::string>& paths,
                                                    const std::optional<std::string>& vault_path) {
  if (auto clean = vault_boundary::refuse_nul_paths(paths); !clean) return fail(std::move(clean).error());
  const bool named = vault_path && !vault_boundary::is_blank(*vault_path);
  auto vault = vault_boundary::resolve_active_vault(named ? vault_path : std::nullopt);
  if (!vault) return fail(std::move(vault).error());
  auto checked = vault_boundary::resolve_paths_in_active_vault(*vault, paths);
  if (!checked) return fail(std::move(checked).error());

  // The reply lists what this call removed, each note once: not a repeat,
  // nor a note that was gone before it came to it.
  std::vector<std::string> deleted;
  if (named) {
    auto outcome = batch_delete_notes_with_attachment_sweep(vault->root.native(), *checked);
    if (!outcome) {
      // The notes may be gone although the sweep failed.
      vault_changes::mark_vault_paths_changed(vault->root, *checked);
      return fail(std::move(outcome).error());
    }
    deleted = std::move(outcome->deleted_notes);
  } else {
    deleted = trash_note_files(*checked);
  }
  vault_changes::mark_vault_paths_changed(vault->root, deleted);
  return deleted;
}

Result<std::vector<std::string>> batch_delete_notes_async(const std::vector<std::string>& paths,
                                                          const std::optional<std::string>& vault_path) {
  if (auto clean = vault_boundary::refuse_nul_paths(paths); !clean) return fail(std::move(clean).error());
  auto vault = vault_boundary::resolve_active_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto checked = vault_boundary::resolve_paths_in_active_vault(*vault, paths);
  if (!checked) return fail(std::move(checked).error());

  // A loop that throws marks nothing; the dispatcher's blocking guard
  // answers for it.
  std::vector<std::string> deleted = trash_note_files(*checked);
  vault_changes::mark_vault_paths_changed(vault->root, deleted);
  return deleted;
}

}  // namespace brelto::commands
