#pragma once
// The page commands of the attachment clean-up: `delete_attachments` (the
// attachments the page names, each refused while a note still refers to
// it) and `scan_orphan_attachments` (the unreferenced ones old enough to
// offer). Both take one record under `args` and work in the active vault;
// the boundary's refusals come back as they are, the clean-up's message
// keys as translatable errors.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attachments/attachment_cleanup.hpp"
#include "base/result.hpp"
#include "json/record_fields.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

struct DeleteAttachmentsCommandArgs {
  std::string vault_path;
  // Vault-relative paths below "attachments/".
  std::vector<std::string> paths;
};

struct ScanOrphanAttachmentsCommandArgs {
  std::string vault_path;
  // Absent or null: one day.
  std::optional<std::uint64_t> min_age_seconds;
};

Result<std::vector<attachments::AttachmentDeleteOutcome>> delete_attachments(const DeleteAttachmentsCommandArgs& args);
Result<attachments::OrphanScanReport> scan_orphan_attachments(const ScanOrphanAttachmentsCommandArgs& args);

void register_attachment_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands

template <>
struct brelto::json::Record<brelto::commands::DeleteAttachmentsCommandArgs> {
  using R = brelto::commands::DeleteAttachmentsCommandArgs;
  static constexpr std::string_view name = "DeleteAttachmentsCommandArgs";
  static constexpr auto fields = std::tuple{field("vaultPath", &R::vault_path), field("paths", &R::paths)};
};

template <>
struct brelto::json::Record<brelto::commands::ScanOrphanAttachmentsCommandArgs> {
  using R = brelto::commands::ScanOrphanAttachmentsCommandArgs;
  static constexpr std::string_view name = "ScanOrphanAttachmentsCommandArgs";
  static constexpr auto fields =
      std::tuple{field("vaultPath", &R::vault_path), field("minAgeSeconds", &R::min_age_seconds)};
};
