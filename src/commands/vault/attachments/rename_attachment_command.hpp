#pragma once
// The page command rename_attachment: {vaultPath, sourcePath,
// requestedName} under the one key `args`. The attachment is looked for in
// the vault the page names and, when it lies outside it, in the known vault
// that holds it; the rename's refusals reach the page as translatable
// error texts, the boundary's as they are.

#include <string>

#include "json/record_fields.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

struct RenameAttachmentCommandArgs {
  std::string vault_path;
  std::string source_path;
  // As typed: it may carry an extension and white space around it.
  std::string requested_name;
};

void register_rename_attachment_command(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands

template <>
struct brelto::json::Record<brelto::commands::RenameAttachmentCommandArgs> {
  using R = brelto::commands::RenameAttachmentCommandArgs;
  static constexpr std::string_view name = "RenameAttachmentCommandArgs";
  static constexpr auto fields = std::tuple{field("vaultPath", &R::vault_path), field("sourcePath", &R::source_path),
                                            field("requestedName", &R::requested_name)};
};
