#pragma once
// The page command that stores an image from the web in the active vault:
// `download_remote_image_to_vault` {vaultPath, url}, run on the blocking
// pool. The reply is the new attachment's vault-relative path.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_remote_image_command(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
