/*
 * Helpers for the logging tests. `TempFolder` creates a unique folder with `mkdtemp` and removes
 * it, with everything in it, when destroyed. The file helpers read and write raw bytes, so line
 * endings pass through unchanged. `unstamped_lines` cuts off a fixed-width time stamp, and
 * `folder_entries` lists names in sorted order so that comparisons do not depend on directory
 * order.
 */
#pragma once
// Temporary folders and log file reading for the logging tests.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brelto::shell::logging::testing {

class TempFolder {
 public:
  TempFolder() {
    // `mkdtemp` replaces the trailing XXXXXX in place, which is why the pattern lives in a
    // writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "brelto-logging-XXXXXX").string();
    // On failure the test is marked failed, but `path_` still gets the unreplaced pattern.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  // Copying is deleted so that only one object removes the folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The lines of a log file without their "[date][time]" stamp.
inline std::vector<std::string> unstamped_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::istringstream text(read_file(file));
  // 22 characters: `sizeof` counts the terminating NUL, which the minus one removes.
  constexpr std::size_t kStamp = sizeof("[YYYY-MM-DD][HH:MM:SS]") - 1;
  // A line of 22 characters or fewer is kept whole rather than cut to nothing.
  for (std::string line; std::getline(text, line);) lines.push_back(line.size() > kStamp ? line.substr(kStamp) : line);
  return lines;
}

inline std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace brelto::shell::logging::testing
