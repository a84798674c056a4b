#include "commands/settings/settings_commands.hpp"

#include <utility>

#include "settings/settings_store.hpp"

namespace brelto::commands {

void register_settings_commands(dispatch::CommandRegistry& registry) {
  // The reply is the normalised record written compactly, or the load error.
  registry.add("get_settings", {}, [] { return settings::load_settings(); });
  // A faulty `settings` is refused by the dispatcher before anything is
  // written; saving replaces the whole record, nothing is merged.
  registry.add("save_settings", {"settings"},
               [](settings::Settings settings) { return settings::save_settings_file(std::move(settings)); });
}

}  // namespace brelto::commands
