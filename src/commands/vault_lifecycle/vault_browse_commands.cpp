/*
 * Registers the commands for choosing where a new vault goes: listing folders (with the profile's
 * known folder passed along), making a folder inside a browsed parent, checking a path and showing
 * the folder dialog. pick_vault_folder_path turns the platform dialog's callback into a Result.
 * pick_vault_folder either gives that callback the reply taken from the reply slot, or, with no
 * slot, blocks on a promise until the dialog answers.
 */
#include "commands/vault_lifecycle/vault_browse_commands.hpp"

#include <future>
#include <memory>
#include <utility>

#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "platform/dialogs.hpp"
#include "vault_boundary/default_vault_path.hpp"
#include "vault_lifecycle/creation/vault_browse.hpp"
#include "vault_lifecycle/creation/vault_creation.hpp"

namespace brelto::commands {

void pick_vault_folder_path(platform::AppHandle& app, std::function<void(Result<std::optional<std::string>>)> done) {
  platform::PickFolderDialog dialog;
  dialog.title = std::string(kVaultFolderDialogTitle);
  platform::pick_folder_path(app, std::move(dialog), [done = std::move(done)](platform::PickedFilePath picked) {
    // An answer that was never delivered becomes the kFolderDialogCancelled error.
    if (!picked.delivered) {
      done(fail(std::string(kFolderDialogCancelled)));
      return;
    }
    // A delivered answer passes on as it is, so a user's cancel arrives as an empty optional, not
    // as an error.
    done(std::move(picked.path));
  });
}

void register_vault_browse_commands(dispatch::CommandRegistry& registry) {
  registry.add("list_vault_browse_folders", {"path"}, [](std::optional<std::string> path) {
    return vault_lifecycle::list_vault_browse_folders(path, vault_boundary::profile_known_folder());
  });
  registry.add("create_browse_folder", {"parent", "name"}, [](std::string parent, std::string name) {
    return vault_lifecycle::create_browse_folder(parent, name);
  });
  registry.add("check_vault_exists", {"path"},
               [](std::string path) { return vault_lifecycle::vault_folder_exists(path); });
  registry.add("pick_vault_folder", {}, [](const dispatch::CallContext& call) -> Result<std::optional<std::string>> {
    if (call.reply_slot) {
      // The task ends here; the reply goes out when the dialog is answered,
      // with no worker waiting for it.
      auto reply = call.reply_slot->take();
      pick_vault_folder_path(call.app, [reply](Result<std::optional<std::string>> picked) {
        reply(dispatch::detail::to_reply(std::move(picked)));
      });
      return std::nullopt;
    }
    // Called where the reply cannot be handed over (a direct call): the
    // answer is waited for here.
    auto answer = std::make_shared<std::promise<Result<std::optional<std::string>>>>();
    auto arrived = answer->get_future();
    pick_vault_folder_path(call.app, [answer](Result<std::optional<std::string>> picked) {
      answer->set_value(std::move(picked));
    });
    // Blocks this thread until the dialog's callback sets the promise; the shared_ptr keeps the
    // promise alive inside that callback.
    return arrived.get();
  });
}

}  // namespace brelto::commands
