/*
 * Gives app-config policy tests a real temporary folder, a fake environment and a file writer.
 * TempFolder owns a mkdtemp folder and removes it on destruction. FakeEnvironment turns a map of
 * variables and an optional home folder into an Environment of two lookups, so tests never read
 * the real process environment.
 */
#pragma once
// A real temporary folder and a made-up environment for policy tests.

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app_config/environment.hpp"

namespace brelto::app_config::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brelto-app-config-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why the string's own buffer is passed.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  // Every filesystem call reports through ec, so the destructor never throws. If iteration fails,
  // the loop simply stops before removal.
  ~TempFolder() {
    std::error_code ec;
    // Give back write access taken away by a test before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Environment variables and a home folder, nothing read from the process.
struct FakeEnvironment {
  std::map<std::string, std::string> variables;
  std::optional<std::filesystem::path> home;

  // The lambdas capture copies, so the Environment stays valid after this struct changes or is
  // destroyed.
  Environment make() const {
    return Environment{
        [vars = variables](const std::string& name) -> std::optional<std::string> {
          auto it = vars.find(name);
          // An unset variable gives nullopt, which is distinct from a variable set to an empty
          // string.
          if (it == vars.end()) return std::nullopt;
          return it->second;
        },
        [h = home] { return h; },
    };
  }
};

// Parent folders are created first. The default text "{}" makes a minimal JSON file. A failed open
// returns early from this helper only.
inline void write_file(const std::filesystem::path& file, const std::string& text = "{}") {
  std::filesystem::create_directories(file.parent_path());
  FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr) << file;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

}  // namespace brelto::app_config::testing
