#include "commands/vault/note_io/note_validate.hpp"

#include <utility>

#include "commands/vault/boundary/boundary.hpp"
#include "note_file/note_read.hpp"

namespace brelto::commands::vault {

Result<bool> validate_note_content(const std::string& path, const std::string& content,
                                   const std::optional<std::string>& vault_path) {
  auto vault = select_note_vault(vault_path, path);
  if (!vault) return fail(std::move(vault).error());
  auto target = resolve_path_in_active_vault(*vault, path, false);
  if (!target) return fail(std::move(target).error());
  return brelto::vault::note_content_equals(*target, content);
}

}  // namespace brelto::commands::vault
