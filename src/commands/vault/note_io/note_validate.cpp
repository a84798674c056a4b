/*
 * Checks whether a note on disk matches a given text: the vault is settled, the path must exist
 * inside it, and the byte comparison is left to note_content_equals.
 */
#include "commands/vault/note_io/note_validate.hpp"

#include <utility>

#include "note_file/note_read.hpp"
#include "vault_boundary/boundary.hpp"

namespace brelto::commands {

Result<bool> validate_note_content(const std::string& path, const std::string& content,
                                   const std::optional<std::string>& vault_path) {
  auto vault = vault_boundary::select_note_vault(vault_path, path);
  if (!vault) return fail(std::move(vault).error());
  // With false, a missing note fails with the path error instead of comparing as unequal.
  auto target = vault_boundary::resolve_path_in_active_vault(*vault, path, false);
  if (!target) return fail(std::move(target).error());
  return brelto::note_file::note_content_equals(*target, content);
}

}  // namespace brelto::commands
