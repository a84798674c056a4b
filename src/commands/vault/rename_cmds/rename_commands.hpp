#pragma once
// The page commands that rename and move notes and repair the links to
// notes renamed outside the app: rename_note, rename_note_filename,
// move_note_to_folder, auto_rename_untitled, detect_renames and
// update_wikilinks_for_renames. Each takes one record under `args`.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_rename_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
