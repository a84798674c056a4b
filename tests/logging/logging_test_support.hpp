#pragma once
// Temporary folders and log file reading for the logging tests.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace brelto::logging::testing {

// Named for the folder it makes, so a leftover folder says whose it was.
class TempFolder : public ::brelto::test_support::TempFolder {
 public:
  TempFolder() : ::brelto::test_support::TempFolder("brelto-logging") {}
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
  constexpr std::size_t kStamp = sizeof("[YYYY-MM-DD][HH:MM:SS]") - 1;
  for (std::string line; std::getline(text, line);) lines.push_back(line.size() > kStamp ? line.substr(kStamp) : line);
  return lines;
}

inline std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace brelto::logging::testing
