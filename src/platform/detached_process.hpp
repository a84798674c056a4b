#pragma once
// Programs started to live on by themselves: neither waited for nor stopped
// by this process, in a session of their own, standard streams on the null
// device, working folder and environment inherited.

#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

// Starts argv[0] (a path, or a name looked up in PATH) with the arguments
// that follow. Fails with the OS's cause when the program cannot be run.
Status start_detached(const std::vector<std::string>& argv);

}  // namespace brelto::platform
