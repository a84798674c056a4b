#include "commands/git/git_executable_command.hpp"

#include <future>
#include <memory>
#include <utility>

#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "platform/dialogs.hpp"

namespace brelto::commands {

void pick_git_executable_path(platform::AppHandle& app,
                              std::function<void(Result<std::optional<std::string>>)> done) {
  platform::pick_file_path(app, platform::OpenFileDialog{}, [done = std::move(done)](platform::PickedFilePath picked) {
    if (!picked.delivered) {
      done(fail(std::string(kFileDialogCancelled)));
      return;
    }
    done(std::move(picked.path));
  });
}

void register_git_executable_command(dispatch::CommandRegistry& registry) {
  // Whatever arguments the page sends are ignored.
  registry.add("pick_git_executable", {},
               [](const dispatch::CallContext& call) -> Result<std::optional<std::string>> {
                 if (call.reply_slot) {
                   // The task ends here; the reply goes out when the dialog
                   // is answered, with no worker waiting for it.
                   auto reply = call.reply_slot->take();
                   pick_git_executable_path(call.app, [reply](Result<std::optional<std::string>> picked) {
                     reply(dispatch::detail::to_reply(std::move(picked)));
                   });
                   return std::nullopt;
                 }
                 // Run where the reply cannot be handed over (a test's direct
                 // call): the answer is waited for here.
                 auto answer = std::make_shared<std::promise<Result<std::optional<std::string>>>>();
                 auto arrived = answer->get_future();
                 pick_git_executable_path(call.app, [answer](Result<std::optional<std::string>> picked) {
                   answer->set_value(std::move(picked));
                 });
                 return arrived.get();
               });
}

}  // namespace brelto::commands
