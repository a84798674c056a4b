#pragma once
// The application's command handler: finds a page command by its exact
// name, reads its arguments and runs it the way the command table says.

#include "dispatch/command_registry.hpp"
#include "platform/host.hpp"

namespace brelto::dispatch {

// True when the command is known and its reply has been taken over; false
// leaves the call to the framework, which answers "Command {} not found".
bool invoke_handler(const CommandRegistry& registry, platform::AppHandle& app, platform::CommandCall& call);

}  // namespace brelto::dispatch
