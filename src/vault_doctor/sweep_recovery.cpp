#include "vault_doctor/sweep_recovery.hpp"

#include <fmt/core.h>

#include "log/log.hpp"
#include "platform/durable_file.hpp"
#include "vault_doctor/durable.hpp"
#include "vault_doctor/fingerprint.hpp"
#include "vault_doctor/journal.hpp"
#include "vault_doctor/log_targets.hpp"

namespace brelto::vault_doctor {
namespace {


bool copy_exists(const std::filesystem::path& copy) {
  std::error_code ec;
  const auto status = std::filesystem::status(copy, ec);
  return !ec && std::filesystem::exists(status);
}

// The note's fingerprint now; none when it cannot be read (also when it is
// gone).
std::optional<std::string> current_fingerprint(const std::filesystem::path& note) {
  auto bytes = platform::read_file(note);
  if (!bytes) return std::nullopt;
  return content_fingerprint_text(*bytes);
}

}  // namespace

Result<std::vector<std::filesystem::path>> recover_interrupted_repairs(const std::filesystem::path& doctor_root) {
  auto journal = journal_dir(doctor_root);
  if (!journal) return fail(journal.error());
  auto planned = read_repair_journal(*journal);
  if (!planned) return fail(planned.error());

  std::vector<std::filesystem::path> restored;
  // Not a structured binding: clang before 16 cannot capture one in a lambda.
  for (JournalFile& planned_file : *planned) {
    const std::filesystem::path& file = planned_file.file;
    Entry& entry = planned_file.entry;
    const std::filesystem::path note(entry.note_path);
    const std::filesystem::path copy(entry.copy_path);
    if (!copy_exists(copy)) {
      log::warn(kScanTarget, "[doctor] no quarantine copy for {}; leaving the note alone", entry.note_path);
      continue;
    }
    auto original = platform::read_file(copy);
    if (!original) return fail(fmt::format("Failed to read {}: {}", entry.copy_path, original.error()));
    if (content_fingerprint_text(*original) != entry.original_fingerprint) {
      log::warn(kScanTarget, "[doctor] quarantine copy for {} does not match its fingerprint; leaving the note alone",
                entry.note_path);
      continue;
    }

    // Only the two states an interrupted repair can leave are put back: a
    // note saved or removed since then keeps what its user gave it.
    const auto seen = current_fingerprint(note);
    if (seen == entry.original_fingerprint) {
      entry.stage = JournalStage::Restored;
    } else if (seen == entry.result_fingerprint) {
      auto unchanged = [&]() -> Status {
        if (current_fingerprint(note) == seen) return {};
        return fail(fmt::format("{} changed while it was being restored", entry.note_path));
      };
      if (auto written = replace_file_via_temp(note, *original, unchanged); !written) return fail(written.error());
      log::warn(kScanTarget, "[doctor] restored {} after an interrupted repair", entry.note_path);
      restored.push_back(note);
      entry.stage = JournalStage::Restored;
    } else {
      log::warn(kScanTarget, "[doctor] {} changed after an interrupted repair; leaving the note alone",
                entry.note_path);
      entry.stage = JournalStage::Abandoned;
    }
    // The entry is marked in the file it was read from, whatever its name.
    if (auto marked = write_file_durably(file, encode_journal_entry(entry)); !marked) return fail(marked.error());
  }
  return restored;
}

}  // namespace brelto::vault_doctor
