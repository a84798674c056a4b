#include "commands/vault/folders/folder_attachment_sweep.hpp"

#include <filesystem>

#include "commands/vault/folders/remove_vault_folder.hpp"

namespace brelto::commands {

Result<AttachmentSweepOutcome> delete_folder_with_attachment_sweep(std::string_view vault_root,
                                                                   std::string_view folder_path) {
  auto removed = remove_vault_folder(std::filesystem::path(vault_root), folder_path);
  if (!removed) return fail(std::move(removed).error());
  return AttachmentSweepOutcome{};
}

}  // namespace brelto::commands
