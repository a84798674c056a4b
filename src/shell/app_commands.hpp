#pragma once
// Every command body of this build, registered once.

#include "shell/dispatcher/command_registry.hpp"

namespace brelto::shell {

const CommandRegistry& app_commands();

}  // namespace brelto::shell
