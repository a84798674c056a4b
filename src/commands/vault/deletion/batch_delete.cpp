#include "commands/vault/deletion/batch_delete.hpp"

#include <filesystem>
#include <system_error>

#include "commands/vault/boundary/boundary.hpp"
#include "commands/vault/deletion/attachment_sweep_seam.hpp"
#include "commands/vault/deletion/note_trash.hpp"
#include "platform/runtime.hpp"
#include "vault/cache/dirty_paths.hpp"

namespace brelto::commands::vault {

namespace fs = std::filesystem;

namespace {

// The checked paths that no longer name anything (the link itself, not its
// target): what the sweep's deletion actually removed. A removal that
// failed leaves its path in place and so is not reported.
std::vector<std::string> paths_now_gone(const std::vector<std::string>& paths) {
  std::vector<std::string> gone;
  for (const auto& path : paths) {
    std::error_code error;
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found) gone.push_back(path);
  }
  return gone;
}

void mark_deleted(const VaultRoot& vault, const std::vector<std::string>& deleted) {
  vault_cache::mark_cache_paths_dirty(vault.root, deleted);
}

}  // namespace

Result<std::vector<std::string>> batch_delete_notes(const std::vector<std::string>& paths,
                                                    const std::optional<std::string>& vault_path) {
  const bool named = vault_path && !is_blank(*vault_path);
  auto vault = resolve_active_vault(named ? vault_path : std::nullopt, VaultAccess::Write);
  if (!vault) return fail(std::move(vault).error());
  auto checked = resolve_paths_in_active_vault(*vault, paths);
  if (!checked) return fail(std::move(checked).error());

  std::vector<std::string> deleted;
  if (named) {
    auto outcome = batch_delete_notes_with_attachment_sweep(vault->root.native(), *checked);
    if (!outcome) return fail(std::move(outcome).error());
    deleted = paths_now_gone(*checked);
  } else {
    deleted = trash_note_files(*checked);
  }
  mark_deleted(*vault, deleted);
  return deleted;
}

Result<std::vector<std::string>> batch_delete_notes_async(const std::vector<std::string>& paths,
                                                          const std::optional<std::string>& vault_path) {
  auto vault = resolve_active_vault(vault_path, VaultAccess::Write);
  if (!vault) return fail(std::move(vault).error());
  auto checked = resolve_paths_in_active_vault(*vault, paths);
  if (!checked) return fail(std::move(checked).error());

  // The dispatcher already runs this command in the blocking pool; the
  // loop is guarded so that its failure keeps its own reply text.
  std::vector<std::string> deleted;
  auto panic = platform::run_guarded([&] { deleted = trash_note_files(*checked); }, "batch_delete_notes_async");
  if (panic) return fail("Task panicked: " + *panic);
  mark_deleted(*vault, deleted);
  return deleted;
}

}  // namespace brelto::commands::vault
