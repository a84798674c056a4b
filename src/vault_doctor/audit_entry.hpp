#pragma once
// One audited note write: a line of an audit day file.

#include <cstdint>
#include <optional>
#include <string>

namespace brelto::vault_doctor {

inline constexpr std::string_view kVerdictAllow = "allow";
inline constexpr std::string_view kVerdictRefuse = "refuse";
inline constexpr std::string_view kOriginEditor = "editor";

struct AuditEntry {
  std::string at;       // record-time form
  std::string origin;   // "editor"
  std::string path;     // the note path as the save got it, as text
  std::string verdict;  // "allow" or "refuse"
  std::uint64_t bytes_before = 0;  // 0 without a readable old file
  std::uint64_t bytes_after = 0;   // the text handed to the save
  std::optional<std::string> fingerprint_before;
  std::optional<std::string> fingerprint_after;  // none for "refuse"
  std::uint64_t longest_run = 0;
  std::uint64_t runaway_escape_run = 0;
  std::optional<std::string> detail;  // the refusal text; left out of the line when none

  bool operator==(const AuditEntry&) const = default;
};

}  // namespace brelto::vault_doctor
