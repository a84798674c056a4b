#pragma once
// Facts about this process that the OS keeps.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brelto::platform {

// The process's argument list as the OS holds it, program path first.
std::vector<std::string> current_process_arguments();

// The current folder, or none when it cannot be read.
std::optional<std::filesystem::path> current_folder();

}  // namespace brelto::platform
