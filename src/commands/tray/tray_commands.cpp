/*
 * Registers the two tray commands and carries out the close prompt's answer. The choice is checked
 * before the settings are read, so an unknown word changes nothing, and a failed load or save
 * returns its error with no hiding or exiting.
 */
#include "commands/tray/tray_commands.hpp"

#include "dispatch/command_registry.hpp"
#include "settings/settings_store.hpp"
#include "tray/tray.hpp"

namespace brelto::commands {

Status resolve_close_prompt(platform::AppHandle& app, const std::string& choice) {
  bool to_tray = false;
  if (choice == "tray") {
    to_tray = true;
  } else if (choice != "quit") {
    return fail("Unknown close choice: " + choice);
  }
  auto settings = settings::load_settings();
  if (!settings) return fail(std::move(settings).error());
  settings->close_to_tray = to_tray;
  if (auto saved = settings::save_settings_file(std::move(*settings)); !saved) return saved;
  if (to_tray) {
    // A missing main window is passed over and a hiding error is ignored; the reply is still
    // success.
    if (auto main = app.window("main")) (void)main->hide();
  } else {
    app.exit(0);
  }
  return {};
}

void register_tray_commands(dispatch::CommandRegistry& registry) {
  registry.add("set_tray_menu_labels", {"show", "quit"},
               [](const dispatch::CallContext& call, std::string show, std::string quit) {
                 return tray::set_tray_menu_labels(call.app, show, quit);
               });
  registry.add("resolve_close_prompt", {"choice"}, [](const dispatch::CallContext& call, std::string choice) {
    return resolve_close_prompt(call.app, choice);
  });
}

}  // namespace brelto::commands
