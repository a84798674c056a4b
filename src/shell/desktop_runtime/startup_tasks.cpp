/*
 * Seeds the vault guidance of the profile's `brelto` folder on a named background thread, but only
 * when there is a profile and that path is a folder.
 */
#include "shell/desktop_runtime/startup_tasks.hpp"

#include <string>
#include <system_error>

#include "shell/desktop_runtime/named_thread.hpp"
#include "vault_lifecycle/guidance/vault_seeding.hpp"

namespace brelto::shell {

bool start_startup_tasks(const std::optional<std::filesystem::path>& profile) {
  if (!profile) return false;
  const std::filesystem::path folder = *profile / kProfileVaultFolderName;
  std::error_code error;
  // The error_code form makes an unreadable or missing path count as no folder instead of
  // throwing.
  if (!std::filesystem::is_directory(folder, error)) return false;
  // The folder is captured by value, so the thread keeps its own copy of the path.
  spawn_named_thread(std::string(kStartupTasksThread), [folder] { vault_lifecycle::seed_vault_guidance(folder); });
  return true;
}

}  // namespace brelto::shell
