#pragma once
// Shared by the repair, journal, quarantine and sweep tests: note texts
// with runaway escapes, and a temp vault with a doctor root beside it.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::vault_doctor::test {

inline std::string backslashes(std::size_t count) { return std::string(count, '\\'); }

// A note whose only problem is one runaway escape of `count` backslashes
// before "*".
inline std::string runaway_note(std::size_t count = 600) {
  return "# Plan\n\nSome " + backslashes(count) + "*bold* text.\n";
}

// A vault and, beside it (not inside), the doctor root.
struct DoctorSandbox {
  test_support::TempFolder folder{"brelto-doctor-test"};
  std::filesystem::path vault = folder / "vault";
  std::filesystem::path doctor_root = folder / "app-data";

  DoctorSandbox() { std::filesystem::create_directories(vault); }

  std::filesystem::path note(const std::filesystem::path& relative, std::string_view text) const {
    const auto path = vault / relative;
    test_support::write_text_file(path, text);
    return path;
  }
  std::filesystem::path journal() const { return doctor_root / "brelto-doctor" / "journal"; }
};

// 2025-03-04T05:06:07.123Z plus `ms` milliseconds.
inline std::chrono::system_clock::time_point fixed_time(int ms = 0) {
  using namespace std::chrono;
  return sys_days{year{2025} / 3 / 4} + hours(5) + minutes(6) + seconds(7) + milliseconds(123 + ms);
}

}  // namespace brelto::vault_doctor::test
