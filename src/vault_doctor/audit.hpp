#pragma once
// The write audit: every note write the tripwire refuses is kept, with a
// copy of the refused text, and every accepted write whose text looks
// runaway or grew by more than 65,535 bytes leaves a line in the day's
// audit file. Ordinary saves leave no trace. The audit never changes the
// outcome of a save: its own failures are logged at warn level and dropped.
//
// The functions return the file they wrote (the day file, the refused copy)
// for logging and tests; callers ignore it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "vault_doctor/time_forms.hpp"

namespace brelto::vault_doctor {

struct AuditEntry;

// Growth of a note, in bytes, above which an accepted write is audited.
inline constexpr std::int64_t kAuditGrowthLimit = 65535;

// The audit step of the editor's writes (a save, a creation), given the
// old bytes and the write's outcome: with `doctor_root`, an accepted write
// is audited with origin "editor" and a tripwire refusal kept and audited;
// any other failure leaves no trace. An audit that throws is logged and
// dropped.
void audit_editor_write(const std::optional<std::filesystem::path>& doctor_root, const std::filesystem::path& note_path,
                        std::optional<std::string_view> old_bytes, std::string_view text, const Status& outcome);

// Appends an "allow" entry when the new text is pathological or grew by
// more than `kAuditGrowthLimit`; otherwise touches nothing.
std::optional<std::filesystem::path> audit_allowed_write(const std::filesystem::path& doctor_root,
                                                         const std::filesystem::path& note_path,
                                                         std::optional<std::string_view> old_bytes,
                                                         std::string_view new_text, std::string_view origin);

// Keeps a copy of the refused text, then appends a "refuse" entry whose
// `detail` is the refusal text. Returns the copy's path.
std::optional<std::filesystem::path> audit_refused_write(const std::filesystem::path& doctor_root,
                                                         const std::filesystem::path& note_path,
                                                         std::string_view new_text, std::string_view origin,
                                                         std::optional<std::string_view> old_bytes,
                                                         std::string_view refusal);

// Writes the refused bytes, flushed, to a new file "{stamp}-{stem}.refused.md"
// of the refused folder. A name already taken (a refusal of a note with the
// same stem in the same millisecond) gets "-1", "-2", ... after the stamp,
// so no copy replaces another. The stamp is of `at` (now by default).
std::optional<std::filesystem::path> keep_refused_payload(const std::filesystem::path& doctor_root,
                                                          const std::filesystem::path& note_path,
                                                          std::string_view bytes);
std::optional<std::filesystem::path> keep_refused_payload(const std::filesystem::path& doctor_root,
                                                          const std::filesystem::path& note_path,
                                                          std::string_view bytes, SystemTime at);

// One compact JSON line appended to "{day}.jsonl" of today (UTC).
std::optional<std::filesystem::path> append_audit_entry(const std::filesystem::path& doctor_root,
                                                        const AuditEntry& entry);

// The note's file name without its last extension, every character other
// than a letter, a digit, "_" or "-" replaced by "_"; "note" without a name.
std::string refused_copy_stem(const std::filesystem::path& note_path);

// True for the writers' refusal texts, which begin with "brelto_tripwire:".
bool is_tripwire_refusal(std::string_view error);

}  // namespace brelto::vault_doctor
