#include "commands/vault/note_io/note_save.hpp"

#include <utility>

#include "vault_boundary/boundary.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_doctor/audit.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {

Status save_note_content(const std::optional<std::filesystem::path>& doctor_root, const std::string& path,
                         const std::string& content, const std::optional<std::string>& vault_path,
                         vault_watcher::SelfWriteRegistry& self_writes) {
  auto vault = vault_boundary::select_note_vault(vault_path, path);
  if (!vault) return fail(std::move(vault).error());
  auto target = vault_boundary::resolve_path_in_active_vault(*vault, path, true);
  if (!target) return fail(std::move(target).error());
  Status saved = vault_doctor::write_note_guarded(doctor_root, *target, content, self_writes);
  if (saved) vault_changes::mark_vault_paths_changed(vault->root, std::vector<std::string>{*target});
  return saved;
}

}  // namespace brelto::commands
