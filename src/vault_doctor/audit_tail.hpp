#pragma once
// The newest entries of the write audit, for `doctor_audit_tail`: day files
// from the newest back, lines from the last up, lines that do not parse
// skipped with a warning. Nothing on disk changes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault_doctor/audit_entry.hpp"

namespace brelto::vault_doctor {

inline constexpr std::size_t kDefaultAuditTailLimit = 50;
inline constexpr std::size_t kMaxAuditTailLimit = 500;

// 50 without a limit, else the limit capped at 500.
std::size_t effective_audit_limit(std::optional<std::uint64_t> limit);

// Up to `limit` entries, newest first; empty without an audit folder.
// Fails with "Failed to read {}: {}" when the folder cannot be listed or a
// day file the reading reaches cannot be read as UTF-8 text.
Result<std::vector<AuditEntry>> read_audit_tail(const std::filesystem::path& doctor_root, std::size_t limit);

// The entries of one day file's text, from its last line up, appended to
// `entries` while it holds fewer than `limit`. Blank lines are passed over;
// lines that do not parse are logged (naming `file`) and skipped. True when
// a line was left unread because `limit` was reached.
bool append_audit_day_entries(std::string_view text, const std::filesystem::path& file, std::size_t limit,
                              std::vector<AuditEntry>& entries);

// The command's work: empty while the doctor root is unset.
Result<std::vector<AuditEntry>> doctor_audit_tail(const std::optional<std::filesystem::path>& doctor_root,
                                                  std::optional<std::uint64_t> limit);

}  // namespace brelto::vault_doctor
