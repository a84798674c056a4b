#pragma once

namespace brelto::shell {

// The process entry: assembles the application, runs its event loop on the
// calling (main) thread and returns the process exit code.
int run();

}  // namespace brelto::shell
