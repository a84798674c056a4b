#pragma once
// Every command body of this build, registered once.

#include "dispatch/command_registry.hpp"

namespace brelto::shell {

const dispatch::CommandRegistry& app_commands();

}  // namespace brelto::shell
