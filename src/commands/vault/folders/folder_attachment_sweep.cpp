#include "commands/vault/folders/folder_attachment_sweep.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include "commands/vault/folders/remove_vault_folder.hpp"

namespace brelto::commands {

Result<AttachmentSweepOutcome> delete_folder_with_attachment_sweep(std::string_view vault_root,
                                                                   std::string_view folder_path) {
  const std::filesystem::path root(vault_root);
  // The folder the removal will take, found by the removal's own checks, so
  // nothing outside the vault is read; a folder they refuse is refused by
  // the removal too, with the same text, before anything is touched.
  std::vector<std::string> candidates;
  if (auto located = locate_vault_folder(root, folder_path)) {
    candidates = attachments::collect_sweep_candidates(root, attachments::folder_note_files(located->target));
  }
  auto removed = remove_vault_folder(root, folder_path);
  if (!removed) return fail(std::move(removed).error());
  return attachments::sweep_candidate_attachments(root, candidates);
}

}  // namespace brelto::commands
