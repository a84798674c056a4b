#pragma once
// A real temporary folder and a made-up environment for policy tests.

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

#include "app_config/environment.hpp"

namespace brelto::app_config::testing {

// Named for the folder it makes, so a leftover folder says whose it was.
class TempFolder : public ::brelto::test_support::TempFolder {
 public:
  TempFolder() : ::brelto::test_support::TempFolder("brelto-app-config") {}
};

// Environment variables and a home folder, nothing read from the process.
struct FakeEnvironment {
  std::map<std::string, std::string> variables;
  std::optional<std::filesystem::path> home;

  Environment make() const {
    return Environment{
        [vars = variables](const std::string& name) -> std::optional<std::string> {
          auto it = vars.find(name);
          if (it == vars.end()) return std::nullopt;
          return it->second;
        },
        [h = home] { return h; },
    };
  }
};

inline void write_file(const std::filesystem::path& file, const std::string& text = "{}") {
  std::filesystem::create_directories(file.parent_path());
  FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr) << file;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

}  // namespace brelto::app_config::testing
