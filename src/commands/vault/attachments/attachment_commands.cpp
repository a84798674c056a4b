/*
 * Resolves the page's vault and hands its root to the clean-up routines. Deletion first refuses
 * NUL bytes in the vault path and then in every listed path, so a bad list fails as a whole before
 * the vault is looked up. Both the delete and the scan replies are the clean-up's own results,
 * moved out once they succeed.
 */
#include "commands/vault/attachments/attachment_commands.hpp"

#include <chrono>

#include "dispatch/command_registry.hpp"
#include "vault_boundary/active_vault.hpp"
#include "vault_boundary/i18n_error.hpp"
#include "vault_boundary/path_rules.hpp"

namespace brelto::commands {

Result<std::vector<attachments::AttachmentDeleteOutcome>> delete_attachments(const DeleteAttachmentsCommandArgs& args) {
  // A path cut at a NUL would name another file.
  if (auto clean = vault_boundary::refuse_nul_path(args.vault_path); !clean) return fail(std::move(clean).error());
  if (auto clean = vault_boundary::refuse_nul_paths(args.paths); !clean) return fail(std::move(clean).error());
  auto vault = vault_boundary::resolve_active_vault(args.vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto outcomes = attachments::delete_unreferenced_attachments(vault->root, args.paths);
  if (!outcomes) return fail(vault_boundary::i18n_error_with_values(std::move(outcomes).error()));
  return std::move(*outcomes);
}

Result<attachments::OrphanScanReport> scan_orphan_attachments(const ScanOrphanAttachmentsCommandArgs& args) {
  auto vault = vault_boundary::resolve_active_vault(args.vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto report =
      attachments::scan_orphan_attachment_files(vault->root, args.min_age_seconds, std::chrono::system_clock::now());
  if (!report) return fail(vault_boundary::i18n_error_with_values(std::move(report).error()));
  return std::move(*report);
}

void register_attachment_commands(dispatch::CommandRegistry& registry) {
  // Both commands take their whole record under the single key "args", decoded through the
  // json::Record field lists of the header.
  registry.add("delete_attachments", {"args"},
               [](DeleteAttachmentsCommandArgs args) { return delete_attachments(args); });
  registry.add("scan_orphan_attachments", {"args"},
               [](ScanOrphanAttachmentsCommandArgs args) { return scan_orphan_attachments(args); });
}

}  // namespace brelto::commands
