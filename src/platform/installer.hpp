#pragma once
// Handing a verified update package to its installer. On Windows the
// installer is started in the configured install mode and the process
// ends; the headless host only records the command it would run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brelto::platform {

struct UpdateInstall {
  std::string version;
  std::filesystem::path package_path;
  // The package as it was read back and checked, just before the install.
  std::string_view package;
  // "passive": progress shown, no questions asked.
  std::string install_mode;
};

// The installer's argument vector for a package: an .msi through msiexec,
// anything else run itself; the mode becomes the installer's switch.
std::vector<std::string> installer_command(const UpdateInstall& install);

// The headless host's record of an install: one output line
// {"install_update":{"version":…,"package":…,"bytes":N,"command":[…]}}.
std::string install_record_line(const UpdateInstall& install);

}  // namespace brelto::platform
