/*
 * Finds where the doctor keeps its data and refuses to keep it inside a vault. Setup stores the
 * data root once into a shared once-cell, which doctor_data_root reads. The folder helpers only
 * join names onto a given root, and the vault check compares both paths in one normalised form,
 * component by component.
 */
#include "vault_doctor/paths.hpp"

#include <fmt/core.h>

#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "platform/host.hpp"
#include "vault_doctor/log_targets.hpp"

namespace brelto::vault_doctor {

namespace {

// The path with its links resolved as far as it exists and the rest
// normalised, so that an existing and a missing path compare alike.
std::filesystem::path comparable_form(const std::filesystem::path& path) {
  std::error_code ec;
  // Each step falls back instead of failing: a path that absolute cannot handle is used as given,
  // and if weakly_canonical errors the lexically normalised form is returned.
  auto absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  auto canonical = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : canonical;
}

bool starts_with_components(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  auto at = path.begin();
  for (const auto& part : prefix) {
    if (part.empty()) continue;  // a trailing separator
    while (at != path.end() && at->empty()) ++at;
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> doctor_data_root() { return DOCTOR_APP_DATA_DIR.get(); }

std::optional<std::filesystem::path> resolve_doctor_data_dir(const platform::AppHandle& app) {
  if (const auto& folder = app.paths().app_data) return *folder;
  log::warn(kRuntimeTarget, "[doctor] no app data dir: {}", "unknown path");
  return std::nullopt;
}

void init_doctor_root(const platform::AppHandle& app) {
  if (auto folder = resolve_doctor_data_dir(app)) DOCTOR_APP_DATA_DIR.set(std::move(*folder));
}

std::filesystem::path doctor_dir(const std::filesystem::path& doctor_root) { return doctor_root / kDoctorDirName; }

std::filesystem::path audit_dir(const std::filesystem::path& doctor_root) { return doctor_dir(doctor_root) / "audit"; }

std::filesystem::path refused_dir(const std::filesystem::path& doctor_root) {
  return doctor_dir(doctor_root) / "refused";
}

Status check_doctor_root_outside_vault(const std::filesystem::path& doctor_root,
                                       const std::filesystem::path& vault_root) {
  const auto doctor = comparable_form(doctor_root);
  const auto vault = comparable_form(vault_root);
  // Equal paths count as inside. Vault /data with doctor root /data/x is refused, while vault
  // /data/v with doctor root /data/vx passes because vx differs from v.
  if (!starts_with_components(doctor, vault)) return {};
  return fail(fmt::format("refusing to keep doctor data ({}) inside the vault ({})", paths::path_to_text(doctor),
                          paths::path_to_text(vault)));
}

}  // namespace brelto::vault_doctor
