#pragma once
// Folder deletion with the attachment sweep: the attachments that only the
// notes of the removed folder referenced go with it. The folder's Markdown
// files (those in its attachments folders too) are read for their
// references before it is removed.

#include <string_view>

#include "base/result.hpp"
#include "commands/vault/deletion/attachment_sweep.hpp"

namespace brelto::commands {

// Removes the folder `folder_path` (relative, as the page sent it) of the
// vault at `vault_root` with remove_vault_folder, then sweeps the
// attachments its notes referenced. The removal's error is returned as is,
// and then no attachment is touched. After the folder is gone, the error of
// the attachment deletion as a whole.
Result<AttachmentSweepOutcome> delete_folder_with_attachment_sweep(std::string_view vault_root,
                                                                   std::string_view folder_path);

}  // namespace brelto::commands
