#pragma once
// Folder deletion with the attachment sweep: the attachments that only the
// notes of the removed folder referenced go with it. The sweep itself is
// not built yet; until it is, this removes the folder and reports that no
// attachment was looked at. Only folder_attachment_sweep.cpp changes
// when it lands.

#include <string_view>

#include "base/result.hpp"
#include "commands/vault/deletion/attachment_sweep.hpp"

namespace brelto::commands {

// Removes the folder `folder_path` (relative, as the page sent it) of the
// vault at `vault_root` with remove_vault_folder, then sweeps the
// attachments its notes referenced. The removal's error is returned as is,
// and then no attachment is touched.
Result<AttachmentSweepOutcome> delete_folder_with_attachment_sweep(std::string_view vault_root,
                                                                   std::string_view folder_path);

}  // namespace brelto::commands
