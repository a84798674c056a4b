#include "commands/vault/rename_cmds/rename_commands.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/vault/rename_cmds/note_vault_fallback.hpp"
#include "commands/vault/rename_cmds/rename_command_args.hpp"
#include "dispatch/command_registry.hpp"
#include "paths/path_forms.hpp"
#include "renames/git_renames.hpp"
#include "renames/note_rename.hpp"
#include "renames/wikilink_rewrite.hpp"
#include "text/unicode.hpp"
#include "vault_boundary/boundary.hpp"

namespace brelto::commands {

namespace {

namespace fs = std::filesystem;

Result<renames::NoteRenameResult> rename_note_command(const RenameNoteCommandArgs& args) {
  auto found = resolve_note_with_vault_fallback(args.vault_path, args.old_path);
  if (!found) return fail(std::move(found).error());
  return renames::rename_note_to_title(found->vault.root, found->note, args.new_title, args.old_title);
}

Result<renames::NoteRenameResult> rename_note_filename_command(const RenameNoteFilenameCommandArgs& args) {
  // The new stem names a file too: cut at a NUL it would name another one.
  if (auto clean = vault_boundary::refuse_nul_path(args.new_filename_stem); !clean) {
    return fail(std::move(clean).error());
  }
  auto found = resolve_note_with_vault_fallback(args.vault_path, args.old_path);
  if (!found) return fail(std::move(found).error());
  return renames::rename_note_file(found->vault.root, found->note, args.new_filename_stem);
}

// The note is found as for a rename, possibly in another known vault; the
// folder must be an existing folder of the active vault, and the body
// refuses it unless that is also the note's vault.
Result<renames::NoteRenameResult> move_note_command(const MoveNoteToFolderCommandArgs& args) {
  if (auto clean = vault_boundary::refuse_nul_paths({args.vault_path, args.old_path, args.folder_path}); !clean) {
    return fail(std::move(clean).error());
  }
  auto found = resolve_note_with_vault_fallback(args.vault_path, args.old_path);
  if (!found) return fail(std::move(found).error());
  const std::string folder_text(text::trim_white_space(args.folder_path));
  // Relative lands below the root, absolute stands for itself, blank is
  // the root.
  const std::string joined = paths::path_to_text(found->vault.root / folder_text);
  auto active = vault_boundary::resolve_active_vault(args.vault_path);
  if (!active) return fail(std::move(active).error());
  auto folder = vault_boundary::resolve_path_in_active_vault(*active, joined, false);
  if (!folder) return fail(std::move(folder).error());
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) return fail("Folder does not exist: " + folder_text);
  return renames::move_note_file(found->vault.root, found->note, *folder);
}

Result<std::optional<renames::NoteRenameResult>> auto_rename_command(const AutoRenameUntitledCommandArgs& args) {
  auto found = resolve_note_with_vault_fallback(args.vault_path, args.note_path);
  if (!found) return fail(std::move(found).error());
  return renames::auto_rename_untitled_note(found->vault.root, found->note);
}

// Git is asked only about a registered vault, as the listings are; a path
// that names no folder goes on as it is and finds no work tree there.
Result<std::vector<renames::DetectedRename>> detect_renames_command(const VaultPathCommandArgs& args) {
  auto vault = vault_boundary::resolve_listed_vault(args.vault_path);
  if (!vault) return fail(std::move(vault).error());
  return renames::detect_git_renames(*vault);
}

// The page chooses the folder here, so only a registered vault has its
// notes rewritten.
Result<std::uint64_t> update_wikilinks_command(const UpdateWikilinksForRenamesCommandArgs& args) {
  std::vector<std::string> texts{args.vault_path};
  for (const auto& rename : args.renames) {
    texts.push_back(rename.old_path);
    texts.push_back(rename.new_path);
  }
  if (auto clean = vault_boundary::refuse_nul_paths(texts); !clean) return fail(std::move(clean).error());
  auto vault = vault_boundary::resolve_registered_vault(args.vault_path);
  if (!vault) return fail(std::move(vault).error());
  return renames::apply_wikilink_renames(vault->root, args.renames);
}

}  // namespace

void register_rename_commands(dispatch::CommandRegistry& registry) {
  registry.add("rename_note", {"args"}, [](RenameNoteCommandArgs args) { return rename_note_command(args); });
  registry.add("rename_note_filename", {"args"},
               [](RenameNoteFilenameCommandArgs args) { return rename_note_filename_command(args); });
  registry.add("move_note_to_folder", {"args"},
               [](MoveNoteToFolderCommandArgs args) { return move_note_command(args); });
  registry.add("auto_rename_untitled", {"args"},
               [](AutoRenameUntitledCommandArgs args) { return auto_rename_command(args); });
  // Runs on the blocking pool; its guard answers a detection that throws
  // with "Rename detection task panicked: {}".
  registry.add("detect_renames", {"args"}, [](VaultPathCommandArgs args) { return detect_renames_command(args); });
  registry.add("update_wikilinks_for_renames", {"args"},
               [](UpdateWikilinksForRenamesCommandArgs args) { return update_wikilinks_command(args); });
}

}  // namespace brelto::commands
