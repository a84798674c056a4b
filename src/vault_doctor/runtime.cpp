/*
 * Connects the doctor's sweep to the application. sweep_host_for wraps the app handle's
 * data-folder lookup and event emit in a SweepHost. run_doctor_sweep uses that host to recover
 * interrupted repairs, scan the vault and emit the report. Both spawn overloads run the same sweep
 * on a detached thread.
 */
#include "vault_doctor/runtime.hpp"

#include "log/log.hpp"
#include "platform/host.hpp"
#include "platform/runtime.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_doctor/log_targets.hpp"
#include "vault_doctor/sweep_recovery.hpp"

namespace brelto::vault_doctor {

SweepHost sweep_host_for(platform::AppHandle& app) {
  SweepHost host;
  // Captures the app by reference; a missing app data path becomes an error, which makes the sweep
  // skip itself.
  host.app_data_dir = [&app]() -> Result<std::filesystem::path> {
    if (const auto& folder = app.paths().app_data) return *folder;
    return fail("unknown path");
  };
  host.emit_all = [&app](std::string_view event, std::string_view payload) { return app.emit_all(event, payload); };
  return host;
}

void run_doctor_sweep(const SweepHost& host, const std::filesystem::path& vault_root) {
  auto doctor_root = host.app_data_dir();
  if (!doctor_root) {
    log::warn(kRuntimeTarget, "[doctor] no app data dir, sweep skipped: {}", doctor_root.error());
    return;
  }
  // A failed recovery is only logged; the scan still runs against the same doctor root.
  if (auto restored = recover_interrupted_repairs(*doctor_root); !restored) {
    log::warn(kRuntimeTarget, "[doctor] recovery check failed: {}", restored.error());
  } else if (!restored->empty()) {
    log::warn(kRuntimeTarget, "[doctor] restored {} note(s) after an interrupted repair", restored->size());
    vault_changes::mark_vault_paths_changed(vault_root, *restored);
  }

  const DoctorReport report = scan_notes_for_repair(*doctor_root, vault_root, host.budget, host.clock);
  // A sweep that found only healthy notes stays silent, with no log line and no event.
  if (report.repaired.empty() && report.reported.empty()) return;
  log::info(kRuntimeTarget, "[doctor] scanned {} note(s): {} repaired, {} reported{}", report.scanned,
            report.repaired.size(), report.reported.size(), report.truncated ? " (budget reached)" : "");
  if (auto sent = host.emit_all(kDoctorReportEvent, doctor_report_json(report)); !sent) {
    log::warn(kRuntimeTarget, "[doctor] could not emit the report: {}", sent.error());
  }
}

void doctor_sweep(platform::AppHandle& app, const std::filesystem::path& vault_root) {
  run_doctor_sweep(sweep_host_for(app), vault_root);
}

void spawn_doctor_sweep_thread(platform::AppHandle& app, const std::filesystem::path& vault_root) {
  spawn_doctor_sweep_thread(sweep_host_for(app), vault_root);
}

void spawn_doctor_sweep_thread(SweepHost host, const std::filesystem::path& vault_root) {
  // The host and vault root are copied into the closure, so the thread does not rely on the
  // caller's arguments; the app handle captured inside the host must still outlive it.
  auto sweep = [host = std::move(host), vault_root] { run_doctor_sweep(host, vault_root); };
  if (auto error = platform::spawn_detached_thread("brelto-doctor", std::move(sweep))) {
    log::warn(kRuntimeTarget, "[doctor] could not start the sweep thread: {}", *error);
  }
}

}  // namespace brelto::vault_doctor
