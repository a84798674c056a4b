#pragma once
// A real temporary configuration folder for the settings and vault list
// tests: XDG_CONFIG_HOME and the home folder point into a fresh temp folder
// for the life of the object.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../vault/app_config/app_config_test_support.hpp"
#include "app_config/config_roots.hpp"

namespace brelto::settings::testing {

class ConfigSandbox {
 public:
  const std::filesystem::path& root() const { return tmp_.path(); }
  std::filesystem::path home() const { return tmp_.path() / "home"; }
  std::filesystem::path config_dir() const { return tmp_.path() / "xdg" / "com.brelto.app"; }
  std::filesystem::path file(const std::string& name) const { return config_dir() / name; }

  void write(const std::string& name, const std::string& bytes) const {
    app_config::testing::write_file(file(name), bytes);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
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
  app_config::testing::TempFolder tmp_;
  app_config::ScopedEnvironment scope_{app_config::testing::FakeEnvironment{
      {{app_config::kConfigHomeVariable, (tmp_.path() / "xdg").string()}}, tmp_.path() / "home"}
                                           .make()};
};

}  // namespace brelto::settings::testing
