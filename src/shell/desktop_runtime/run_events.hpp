#pragma once
// The handler of every run event of the event loop.

#include "platform/host.hpp"

namespace brelto::shell {

void run_event_handler(platform::AppHandle& app, const platform::RunEvent& event);

}  // namespace brelto::shell
