/*
 * Stores repair journal entries as one pretty JSON file per id and reads the folder back, keeping
 * only entries still planned. Each write goes through write_file_durably, so it is flushed before
 * return. Reading tolerates files that do not parse but not files that cannot be read or are not
 * UTF-8, so a damaged entry is skipped while an I/O problem stops the whole read.
 */
#include "vault_doctor/journal.hpp"

#include <fmt/core.h>

#include "base/text.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "platform/durable_file.hpp"
#include "vault_doctor/durable.hpp"
#include "vault_doctor/journal_records.hpp"
#include "vault_doctor/paths.hpp"

namespace brelto::vault_doctor {
namespace {

constexpr std::string_view kJournalTarget = "brelto_lib::vault_doctor::journal";

}  // namespace

Result<std::filesystem::path> journal_dir(const std::filesystem::path& doctor_root) {
  // create_directories also creates the brelto-doctor folder above it, and succeeds unchanged when
  // the folder already exists.
  auto folder = doctor_dir(doctor_root) / "journal";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(fmt::format("Failed to create journal dir {}: {}", paths::path_to_text(folder), ec.message()));
  return folder;
}

std::string encode_journal_entry(const Entry& entry) { return json::write_pretty(entry); }

Result<Entry> parse_journal_entry(std::string_view text) { return json::read<Entry>(text); }

Result<std::filesystem::path> write_journal_entry(const std::filesystem::path& journal_folder, const Entry& entry) {
  // The id becomes the file name as is, so a second write with the same id overwrites the earlier
  // stage.
  auto file = journal_folder / (entry.id + ".json");
  if (auto written = write_file_durably(file, encode_journal_entry(entry)); !written) {
    return fail(written.error());
  }
  return file;
}

Result<std::vector<JournalFile>> read_repair_journal(const std::filesystem::path& journal_folder) {
  std::error_code ec;
  std::filesystem::directory_iterator listing(journal_folder, ec);
  if (ec) {
    return fail(fmt::format("Failed to read journal dir {}: {}", paths::path_to_text(journal_folder), ec.message()));
  }
  std::vector<JournalFile> planned;
  // Stepping errors land in ec and are reported once after the loop.
  for (auto end = std::filesystem::directory_iterator(); listing != end; listing.increment(ec)) {
    const auto& file = listing->path();
    const auto name = file.filename();
    const auto extension = paths::file_name_extension(name.native());
    if (!extension || *extension != "json") continue;
    auto bytes = platform::read_file(file);
    if (!bytes) return fail(fmt::format("Failed to read {}: {}", paths::path_to_text(file), bytes.error()));
    // Invalid UTF-8 fails the whole read, unlike a parse failure below, which skips only that one
    // file.
    if (!is_valid_utf8(*bytes)) {
      return fail(fmt::format("Failed to read {}: {}", paths::path_to_text(file), "stream did not contain valid UTF-8"));
    }
    auto entry = parse_journal_entry(*bytes);
    if (!entry) {
      log::warn(kJournalTarget, "[doctor] unreadable journal entry {}: {}", paths::path_to_text(file), entry.error());
      continue;
    }
    if (entry->stage != JournalStage::Planned) continue;
    planned.push_back(JournalFile{file, std::move(*entry)});
  }
  if (ec) return fail(fmt::format("Failed to read journal entry: {}", ec.message()));
  return planned;
}

}  // namespace brelto::vault_doctor
