#include "vault_doctor/doctor_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/vault/boundary/active_vault.hpp"
#include "commands/vault/boundary/path_checks.hpp"
#include "shell/dispatcher/command_registry.hpp"
#include "vault_doctor/audit_entry_record.hpp"
#include "vault_doctor/audit_tail.hpp"
#include "vault_doctor/health.hpp"
#include "vault_doctor/health_record.hpp"
#include "vault_doctor/paths.hpp"

namespace brelto::vault_doctor {

void register_doctor_commands(shell::CommandRegistry& registry) {
  // A `limit` that is not a non-negative integer is refused by the
  // dispatcher with its argument error.
  registry.add("doctor_audit_tail", {"limit"},
               [](std::optional<std::uint64_t> limit) { return doctor_audit_tail(doctor_data_root(), limit); });
  registry.add("note_health_snapshot", {"path", "vaultPath"},
               [](std::string path, std::optional<std::string> vault_path) -> Result<NoteHealthSnapshot> {
                 // The note need not exist: reading a missing one names the
                 // path and the system's cause, like any other failed read.
                 auto vault = commands::vault::select_note_vault(vault_path, path);
                 if (!vault) return fail(std::move(vault).error());
                 auto note = commands::vault::resolve_path_in_active_vault(*vault, path, true);
                 if (!note) return fail(std::move(note).error());
                 return measure_note_health(*note);
               });
}

}  // namespace brelto::vault_doctor
