#pragma once
// The page commands that store an image the editor hands over as a new
// attachment of the vault: save_image (base64 bytes, such as a pasted
// image) and copy_image_to_vault (a file from anywhere on disk). Each
// replies with the stored file's vault-relative path, records the file as
// the app's own write and lets the window's asset scope serve the vault.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_image_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
