/*
 * Builds the installer's argument vector from the package's extension and the install mode, and
 * the headless host's one-line JSON record of that command.
 */
#include "platform/installer.hpp"

#include "base/text.hpp"
#include "json/value.hpp"

namespace brelto::platform {

std::vector<std::string> installer_command(const UpdateInstall& install) {
  const std::string path = install.package_path.string();
  // Any mode other than exactly "passive" gets the silent switch.
  const bool passive = install.install_mode == "passive";
  const std::string extension = ascii_lowercase(install.package_path.extension().string());
  if (extension == ".msi") {
    std::vector<std::string> command{"msiexec.exe", "/i", path};
    command.emplace_back(passive ? "/passive" : "/qn");
    command.emplace_back("/norestart");
    return command;
  }
  return {path, passive ? "/P" : "/S"};
}

std::string install_record_line(const UpdateInstall& install) {
  json::Value record = json::Value::object();
  record["version"] = install.version;
  record["package"] = install.package_path.string();
  record["bytes"] = install.package.size();
  record["command"] = installer_command(install);
  json::Value line = json::Value::object();
  line["install_update"] = std::move(record);
  // The record is written compactly on one line, and invalid UTF-8 in a path is replaced instead
  // of making dump throw.
  return line.dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

}  // namespace brelto::platform
