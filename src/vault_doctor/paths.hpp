#pragma once
// Where the doctor keeps its records: the folder `brelto-doctor` under the
// app's per-user data folder (the doctor root), never inside a vault.
//
//   <doctor root>/brelto-doctor/audit       one "{day}.jsonl" per UTC day
//                              /refused     "{stamp}-{stem}.refused.md"
//                              /journal     one "{id}.json" per repair
//                              /quarantine  "{fingerprint}/{stamp}.orig.md" and ".json"
//
// Folders are created when first needed; nothing is ever pruned.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/once_cell.hpp"
#include "base/result.hpp"

namespace brelto::platform {
class AppHandle;
}

namespace brelto::vault_doctor {

inline constexpr std::string_view kDoctorDirName = "brelto-doctor";

// The app data folder, recorded once by setup. While it is unset no audit
// is written and the audit tail is empty.
inline OnceCell<std::filesystem::path> DOCTOR_APP_DATA_DIR;

// The recorded doctor root, or none.
std::optional<std::filesystem::path> doctor_data_root();

// The app data folder of `app`, or none after the warning "[doctor] no app
// data dir: {}".
std::optional<std::filesystem::path> resolve_doctor_data_dir(const platform::AppHandle& app);

// Records `resolve_doctor_data_dir` as the doctor root; a second call keeps
// the first folder.
void init_doctor_root(const platform::AppHandle& app);

std::filesystem::path doctor_dir(const std::filesystem::path& doctor_root);
std::filesystem::path audit_dir(const std::filesystem::path& doctor_root);
std::filesystem::path refused_dir(const std::filesystem::path& doctor_root);

// Refuses, with "refusing to keep doctor data ({}) inside the vault ({})",
// a doctor root equal to or below the vault root. Both are compared in one
// canonical form (links resolved, missing tails normalised), component by
// component, and named in that form.
Status check_doctor_root_outside_vault(const std::filesystem::path& doctor_root, const std::filesystem::path& vault_root);

}  // namespace brelto::vault_doctor
