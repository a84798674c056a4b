#pragma once
// Two registered vaults (one active), a folder outside both, a doctor data
// folder of the test's own and a self-write registry whose clock stands
// still, for the note read, save, create and validate tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "json/record.hpp"
#include "support/temp_folder.hpp"
#include "vault_doctor/audit_entry.hpp"
#include "vault_doctor/audit_entry_record.hpp"
#include "vault_doctor/paths.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands::testing {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::write_text_file;

inline std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every line of every audit day file below the doctor root, parsed.
inline std::vector<vault_doctor::AuditEntry> audit_lines(const fs::path& doctor_root) {
  std::vector<vault_doctor::AuditEntry> entries;
  for (const auto& file : files_in(vault_doctor::audit_dir(doctor_root))) {
    const std::string text = read_text_file(file);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      auto entry = json::read<vault_doctor::AuditEntry>(std::string_view(text).substr(start, end - start));
      EXPECT_TRUE(entry) << entry.error();
      if (entry) entries.push_back(*entry);
    }
    EXPECT_EQ(start, text.size()) << "a line without its line feed in " << file;
  }
  return entries;
}

// A text the write tripwire refuses: a runaway escape run over 512 bytes.
inline std::string runaway_text() { return "# Runaway\n\n" + std::string(600, '\\') + "*\n"; }

// Text without long runs, large enough that an accepted save is audited.
inline std::string large_text(std::size_t length) {
  std::string text = "# Large\n\n";
  while (text.size() < length) text += "word " + std::to_string(text.size() % 97) + "\n";
  return text;
}

class NoteIoTest : public CommandTest {
 protected:
  NoteIoTest() { register_both(); }

  void make_link(const fs::path& link, const fs::path& target) { fs::create_directory_symlink(target, link); }

  std::optional<fs::path> doctor_root_ = tmp_ / "appdata";
  vault_watcher::SelfWriteRegistry self_writes_{[] { return std::chrono::steady_clock::time_point{}; }};
};

}  // namespace brelto::commands::testing
