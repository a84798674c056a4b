#pragma once
// Helpers for the note file tests: real temp folders, file identity (a
// replaced file gets a new inode), and masking of the stamped local times.

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_folder.hpp"

namespace brelto::vault::note_testing {

using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

// Identifies the file object at a path: a rewrite by rename changes it.
inline ino_t inode_of(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// True when `text` at `at` holds a time as local_time_rfc3339 writes it:
// dddd-dd-ddTdd:dd:dd+dd:dd.
inline bool is_stamp_at(std::string_view text, std::size_t at) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd+dd:dd";
  if (at + kShape.size() > text.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const char c = text[at + i];
    const char want = kShape[i];
    const bool ok = want == 'd' ? std::isdigit(static_cast<unsigned char>(c)) != 0
                                : (want == '+' ? (c == '+' || c == '-') : c == want);
    if (!ok) return false;
  }
  return true;
}

// Every stamped time replaced by "<time>", so that texts can be compared.
inline std::string mask_times(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (is_stamp_at(text, i)) {
      out += "<time>";
      i += 25;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace brelto::vault::note_testing
