/*
 * Finds the note for the rename and move commands, first in the named vault and then, only after
 * one of two boundary refusals, in the known vault that resolve_vault_arg finds for the note path.
 */
#include "commands/vault/rename_cmds/note_vault_fallback.hpp"

#include <optional>
#include <utility>

#include "vault_boundary/boundary.hpp"

namespace brelto::commands {

namespace {

// The two refusals that may only mean that the note lies in another vault.
bool may_lie_in_another_vault(const std::string& error) {
  // Both constants are compared to the whole error text, so a reworded refusal would no longer
  // trigger the fallback.
  return error == vault_boundary::kOutsideVault || error == vault_boundary::kVaultMismatch;
}

Result<NoteInVault> note_in_named_vault(std::string_view vault_path, std::string_view note_path) {
  auto vault = vault_boundary::resolve_active_vault(std::string(vault_path));
  if (!vault) return fail(std::move(vault).error());
  auto note = vault_boundary::resolve_path_in_active_vault(*vault, note_path, false);
  if (!note) return fail(std::move(note).error());
  return NoteInVault{std::move(*vault), std::move(*note)};
}

}  // namespace

Result<NoteInVault> resolve_note_with_vault_fallback(std::string_view vault_path, std::string_view note_path) {
  if (auto clean = vault_boundary::refuse_nul_paths({vault_path, note_path}); !clean) {
    return fail(std::move(clean).error());
  }
  auto named = note_in_named_vault(vault_path, note_path);
  // Success, or any error other than the two refusals, returns at once without trying another
  // vault.
  if (named || !may_lie_in_another_vault(named.error())) return named;
  auto holder = vault_boundary::resolve_vault_arg(note_path);
  if (!holder) return fail(std::move(holder).error());
  // When no known vault holds the path, the first refusal is returned rather than a new error.
  if (!*holder) return named;
  auto note = vault_boundary::resolve_path_in_active_vault(**holder, note_path, false);
  if (!note) return fail(std::move(note).error());
  // The vault returned is the holder, so callers work in that vault and not the one the page
  // named.
  return NoteInVault{std::move(**holder), std::move(*note)};
}

}  // namespace brelto::commands
