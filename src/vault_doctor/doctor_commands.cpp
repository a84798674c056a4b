#include "vault_doctor/doctor_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "shell/dispatcher/command_registry.hpp"
#include "vault_doctor/audit_entry_record.hpp"
#include "vault_doctor/audit_tail.hpp"
#include "vault_doctor/health.hpp"
#include "vault_doctor/health_record.hpp"
#include "vault_doctor/health_vault_seam.hpp"
#include "vault_doctor/paths.hpp"

namespace brelto::vault_doctor {

void register_doctor_commands(shell::CommandRegistry& registry) {
  // A `limit` that is not a non-negative integer is refused by the
  // dispatcher with its argument error.
  registry.add("doctor_audit_tail", {"limit"},
               [](std::optional<std::uint64_t> limit) { return doctor_audit_tail(doctor_data_root(), limit); });
  registry.add("note_health_snapshot", {"path", "vaultPath"},
               [](std::string path, std::optional<std::string> vault_path) -> Result<NoteHealthSnapshot> {
                 auto note = resolve_note_in_vault(vault_path, path);
                 if (!note) return fail(std::move(note).error());
                 return measure_note_health(*note);
               });
}

}  // namespace brelto::vault_doctor
