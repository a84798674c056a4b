#pragma once
// The doctor's page commands: doctor_audit_tail and note_health_snapshot.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_doctor_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
