/*
 * Reads the setting afresh; failed loading and an unset value both default to true.
 */
#include "commands/vault/scan_cmds/hide_gitignored_flag.hpp"

#include "settings/settings_store.hpp"

namespace brelto::commands {

bool hide_gitignored_flag() {
  auto loaded = settings::load_settings();
  if (!loaded) return true;
  return loaded->hide_gitignored_files.value_or(true);
}

}  // namespace brelto::commands
