#pragma once
// The doctor's background sweep over one vault: it puts back the notes of
// interrupted repairs, scans the vault's notes within a budget, repairs what
// can be repaired and, when it repaired or reported anything, logs a summary
// and sends "doctor-report" to every web view. Each start of the vault
// watcher starts one sweep on its own thread.

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.hpp"
#include "vault_doctor/quarantine.hpp"
#include "vault_doctor/sweep.hpp"

namespace brelto::platform {
class AppHandle;
}

namespace brelto::vault_doctor {

inline constexpr std::string_view kDoctorReportEvent = "doctor-report";

// What a sweep takes from the application.
struct SweepHost {
  // The app data folder, or the resolver's error.
  std::function<Result<std::filesystem::path>()> app_data_dir;
  // Sends an event with a JSON payload to every web view.
  std::function<Status(std::string_view event, std::string_view payload_json)> emit_all;
  SweepBudget budget{};
  DoctorClock clock{};
};

// The app's path resolver and event emit. The handle must outlive the
// sweep, as the application does.
SweepHost sweep_host_for(platform::AppHandle& app);

// One sweep, on the calling thread. Reports only through the log and the
// event.
void run_doctor_sweep(const SweepHost& host, const std::filesystem::path& vault_root);
void doctor_sweep(platform::AppHandle& app, const std::filesystem::path& vault_root);

// Starts one detached sweep on the thread "brelto-doctor"; a thread that
// cannot be created is logged and the caller goes on. The vault watcher
// calls this once its watch is registered.
void spawn_doctor_sweep_thread(platform::AppHandle& app, const std::filesystem::path& vault_root);
void spawn_doctor_sweep_thread(SweepHost host, const std::filesystem::path& vault_root);

}  // namespace brelto::vault_doctor
