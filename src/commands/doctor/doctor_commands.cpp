#include "commands/doctor/doctor_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "dispatch/command_registry.hpp"
#include "vault_boundary/active_vault.hpp"
#include "vault_boundary/path_checks.hpp"
#include "vault_doctor/audit_entry_record.hpp"
#include "vault_doctor/audit_tail.hpp"
#include "vault_doctor/health.hpp"
#include "vault_doctor/health_record.hpp"
#include "vault_doctor/paths.hpp"

namespace brelto::commands {

void register_doctor_commands(dispatch::CommandRegistry& registry) {
  // A `limit` that is not a non-negative integer is refused by the
  // dispatcher with its argument error.
  registry.add("doctor_audit_tail", {"limit"},
               [](std::optional<std::uint64_t> limit) { return vault_doctor::doctor_audit_tail(vault_doctor::doctor_data_root(), limit); });
  registry.add("note_health_snapshot", {"path", "vaultPath"},
               [](std::string path, std::optional<std::string> vault_path) -> Result<vault_doctor::NoteHealthSnapshot> {
                 // The note need not exist: reading a missing one names the
                 // path and the system's cause, like any other failed read.
                 auto vault = vault_boundary::select_note_vault(vault_path, path);
                 if (!vault) return fail(std::move(vault).error());
                 auto note = vault_boundary::resolve_path_in_active_vault(*vault, path, true);
                 if (!note) return fail(std::move(note).error());
                 return vault_doctor::measure_note_health(*note);
               });
}

}  // namespace brelto::commands
