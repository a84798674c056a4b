/*
 * Copies a note's original bytes into a per-fingerprint quarantine folder and writes a JSON
 * manifest beside them. A name is claimed by creating the copy exclusively, retrying with numbered
 * stamps. Only then is the manifest written in place, so a manifest never exists without its copy.
 * If the manifest write fails, the copy stays and the error is returned.
 */
#include "vault_doctor/quarantine.hpp"

#include <fmt/core.h>

#include "json/record.hpp"
#include "paths/path_forms.hpp"
#include "vault_doctor/durable.hpp"
#include "vault_doctor/fingerprint.hpp"
#include "vault_doctor/journal_records.hpp"
#include "vault_doctor/paths.hpp"
#include "vault_doctor/time_forms.hpp"

namespace brelto::json {

template <>
struct Record<vault_doctor::QuarantineManifest> {
  using Manifest = vault_doctor::QuarantineManifest;
  static constexpr std::string_view name = "QuarantineManifest";
  static constexpr auto fields = std::tuple{
      field("note_path", &Manifest::note_path),
      field("copy_path", &Manifest::copy_path),
      field("manifest_path", &Manifest::manifest_path),
      field("bytes", &Manifest::bytes),
      field("fingerprint", &Manifest::fingerprint),
      field("detected", &Manifest::detected),
      field("created_at", &Manifest::created_at),
  };
};

}  // namespace brelto::json

namespace brelto::vault_doctor {
namespace {

bool exists_at(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link or any entry under that name counts
  // as taken. An error reads as absent and is left to the exclusive create.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

std::filesystem::path quarantine_dir(const std::filesystem::path& doctor_root, std::string_view key) {
  // A key shorter than 16 bytes is used whole; a fingerprint text is exactly 16, so the folder
  // name is the full fingerprint.
  return doctor_dir(doctor_root) / "quarantine" / std::string(key.substr(0, 16));
}

Result<QuarantineManifest> quarantine_note(const std::filesystem::path& doctor_root,
                                           const std::filesystem::path& note_path, std::string_view original,
                                           const std::vector<Span>& spans, const DoctorClock& clock) {
  const std::string fingerprint = content_fingerprint_text(original);
  const auto folder = quarantine_dir(doctor_root, fingerprint);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(fmt::format("Failed to create quarantine dir {}: {}", paths::path_to_text(folder), ec.message()));

  // The copy is created exclusively: whoever creates it owns the stamp, so
  // two quarantines of the same content at the same moment never share one.
  std::filesystem::path copy_path;
  std::filesystem::path manifest_path;
  for (std::uint64_t attempt = 0;; ++attempt) {
    // The clock is read again on each attempt. If stamp S is taken, the next tries are S-1, S-2
    // and so on, each built from a fresh clock reading.
    std::string stamp = copy_stamp_text(now(clock));
    if (attempt > 0) stamp = fmt::format("{}-{}", stamp, attempt);
    copy_path = folder / (stamp + ".orig.md");
    manifest_path = folder / (stamp + ".json");
    if (exists_at(copy_path) || exists_at(manifest_path)) continue;
    auto created = write_new_file_durably(copy_path, original);
    if (!created) return fail(created.error());
    // false means the name was taken between the check and the create, so the loop tries the next
    // number.
    if (*created) break;
  }

  QuarantineManifest manifest;
  manifest.note_path = paths::path_to_text(note_path);
  manifest.copy_path = paths::path_to_text(copy_path);
  manifest.manifest_path = paths::path_to_text(manifest_path);
  manifest.bytes = original.size();
  manifest.fingerprint = fingerprint;
  manifest.detected = spans;
  manifest.created_at = record_time_text(now(clock));
  if (auto written = write_file_durably(manifest_path, json::write_pretty(manifest)); !written) {
    return fail(written.error());
  }
  return manifest;
}

}  // namespace brelto::vault_doctor
