/*
 * Helpers that lay out a vault on disk for the scan tests. write_file stores the bytes and then
 * pins the file's modified time, so entries and sort orders can be compared exactly. link makes
 * the parent folders first, then the symbolic link.
 */
#pragma once
// Shared by the scan tests: files with fixed times and links; the log
// capture comes from support/log_capture.hpp.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "support/file_times.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::vault::testing {

// An ASSERT inside a void helper ends only this helper, not the calling test. The failure message
// names the file.
inline void set_modified(const std::filesystem::path& file, std::int64_t seconds) {
  ASSERT_TRUE(test_support::set_modified(file, seconds)) << file;
}

// Without a time, files get 1700000000, which the tests expect as modified_at.
inline void write_file(const std::filesystem::path& file, std::string_view bytes, std::int64_t modified = 1700000000) {
  test_support::write_text_file(file, bytes);
  set_modified(file, modified);
}

inline void link(const std::filesystem::path& link_path, const std::filesystem::path& target) {
  std::filesystem::create_directories(link_path.parent_path());
  std::filesystem::create_symlink(target, link_path);
}

using test_support::LogRecord;
using test_support::ScopedLogCapture;

}  // namespace brelto::vault::testing
