/*
 * Finds the attachment and its vault through the note lookup with vault fallback, then asks the
 * attachment rename to give it the requested name within that vault's root.
 */
#include "commands/vault/attachments/rename_attachment_command.hpp"

#include <utility>

#include "attachments/attachment_rename.hpp"
#include "commands/vault/rename_cmds/note_vault_fallback.hpp"
#include "dispatch/command_registry.hpp"
#include "vault_boundary/boundary.hpp"

namespace brelto::commands {

namespace {

Result<attachments::AttachmentRenameResult> rename_attachment_command(const RenameAttachmentCommandArgs& args) {
  auto found = resolve_note_with_vault_fallback(args.vault_path, args.source_path);
  if (!found) return fail(std::move(found).error());
  auto renamed = attachments::rename_attachment_file(found->vault.root, found->note, args.requested_name);
  // Only the error itself is wrapped, with i18n_error and no values.
  if (!renamed) return fail(vault_boundary::i18n_error(renamed.error()));
  // The successful rename result is returned whole.
  return renamed;
}

}  // namespace

void register_rename_attachment_command(dispatch::CommandRegistry& registry) {
  registry.add("rename_attachment", {"args"},
               [](RenameAttachmentCommandArgs args) { return rename_attachment_command(args); });
}

}  // namespace brelto::commands
