#pragma once
// A real temporary configuration folder for the settings and vault list
// tests: XDG_CONFIG_HOME and the home folder point into a fresh temp folder
// for the life of the object.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_config/config_roots.hpp"
#include "support/fake_environment.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

class ConfigSandbox {
 public:
  const std::filesystem::path& root() const { return tmp_.path(); }
  std::filesystem::path home() const { return tmp_.path() / "home"; }
  std::filesystem::path config_dir() const { return tmp_.path() / "xdg" / "com.brelto.app"; }
  std::filesystem::path file(const std::string& name) const { return config_dir() / name; }

  void write(const std::string& name, const std::string& bytes) const { write_text_file(file(name), bytes); }
  std::string read(const std::string& name) const { return read_text_file(file(name)); }
  // The folder's entries other than the lock files writers leave beside
  // their files.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(config_dir())) {
      std::string name = entry.path().filename().string();
      if (!name.ends_with(".lock")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempFolder tmp_{"brelto-app-config"};
  app_config::ScopedEnvironment scope_{FakeEnvironment{
      {{app_config::kConfigHomeVariable, (tmp_.path() / "xdg").string()}}, tmp_.path() / "home"}
                                           .make()};
};

}  // namespace brelto::test_support
