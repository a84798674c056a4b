#pragma once
// Environment variables and a home folder made up by a test, for the
// configuration folder's resolution; nothing is read from the process.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app_config/environment.hpp"

namespace brelto::test_support {

struct FakeEnvironment {
  std::map<std::string, std::string> variables;
  std::optional<std::filesystem::path> home;

  app_config::Environment make() const {
    return app_config::Environment{
        [vars = variables](const std::string& name) -> std::optional<std::string> {
          auto it = vars.find(name);
          if (it == vars.end()) return std::nullopt;
          return it->second;
        },
        [h = home] { return h; },
    };
  }
};

}  // namespace brelto::test_support
