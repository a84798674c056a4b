#pragma once
// The vault and note path of the rename and move commands: the note is
// looked for in the vault the page names (or the active one), and, when it
// lies outside that vault, in the known vault that holds it.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "vault_boundary/vault_root.hpp"

namespace brelto::commands {

struct NoteInVault {
  vault_boundary::VaultRoot vault;
  // The checked, existing note, spelled on top of `vault.root`.
  std::string note;
};

// `resolve_active_vault` with `vault_path` and the note checked in it (it
// must exist). When either says "Path must stay inside the active vault" or
// "Vault path must match the active vault", an absolute `note_path` is
// checked again in the known vault that holds it (`resolve_vault_arg`); a
// relative one, or one no known vault holds, keeps the first error. Every
// other error is returned unchanged; a NUL in either text is refused first.
Result<NoteInVault> resolve_note_with_vault_fallback(std::string_view vault_path, std::string_view note_path);

}  // namespace brelto::commands
