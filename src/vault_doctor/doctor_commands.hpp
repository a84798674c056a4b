#pragma once
// The doctor's page commands: doctor_audit_tail and note_health_snapshot.

namespace brelto::shell {
class CommandRegistry;
}

namespace brelto::vault_doctor {

void register_doctor_commands(shell::CommandRegistry& registry);

}  // namespace brelto::vault_doctor
