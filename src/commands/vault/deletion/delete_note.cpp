#include "commands/vault/deletion/delete_note.hpp"

#include <vector>

#include "commands/vault/deletion/note_trash.hpp"
#include "vault_boundary/boundary.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::commands {

Result<DeleteNoteReply> delete_note(const std::string& path, const std::optional<std::string>& vault_path) {
  const bool named = vault_path && !vault_boundary::is_blank(*vault_path);
  auto vault = vault_boundary::select_note_vault(named ? vault_path : std::nullopt, path);
  if (!vault) return fail(std::move(vault).error());
  auto full = vault_boundary::resolve_path_in_active_vault(*vault, path, false);
  if (!full) return fail(std::move(full).error());

  DeleteNoteReply reply;
  if (named) {
    auto outcome = delete_note_with_attachment_sweep(vault->root.native(), *full);
    if (!outcome) {
      // The sweep may fail after the note is gone: the caches must not keep
      // it either way (a note still there is only read again).
      vault_changes::mark_vault_paths_changed(vault->root, std::vector<std::string>{*full});
      return fail(std::move(outcome).error());
    }
    reply = {*full, *outcome};
  } else {
    auto deleted = trash_note_file(*full);
    if (!deleted) return fail(std::move(deleted).error());
    reply = {std::move(*deleted), {}};
  }
  // Neither the note cache nor the search index may keep the note.
  vault_changes::mark_vault_paths_changed(vault->root, std::vector<std::string>{reply.path});
  return reply;
}

}  // namespace brelto::commands
