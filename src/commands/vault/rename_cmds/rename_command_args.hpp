#pragma once
// The argument records of the rename commands, each sent under the one key
// `args`: camelCase keys, read from an object (unknown keys skipped, a
// repeated key refused) or from an array of every field in order (an absent
// optional as null).

#include <optional>
#include <string>
#include <vector>

#include "json/record_fields.hpp"
#include "renames/detected_rename.hpp"

namespace brelto::commands {

struct RenameNoteCommandArgs {
  std::string vault_path;
  std::string old_path;
  std::string new_title;
  // What the page shows as the note's title; only tells whether it changed.
  std::optional<std::string> old_title;
};

struct RenameNoteFilenameCommandArgs {
  std::string vault_path;
  std::string old_path;
  std::string new_filename_stem;
};

struct MoveNoteToFolderCommandArgs {
  std::string vault_path;
  std::string old_path;
  // Absolute, or relative to the vault root; blank is the root.
  std::string folder_path;
};

struct AutoRenameUntitledCommandArgs {
  std::string vault_path;
  std::string note_path;
};

struct VaultPathCommandArgs {
  std::string vault_path;
};

struct UpdateWikilinksForRenamesCommandArgs {
  std::string vault_path;
  std::vector<renames::DetectedRename> renames;
};

}  // namespace brelto::commands

template <>
struct brelto::json::Record<brelto::commands::RenameNoteCommandArgs> {
  using R = brelto::commands::RenameNoteCommandArgs;
  static constexpr std::string_view name = "RenameNoteCommandArgs";
  static constexpr auto fields = std::tuple{field("vaultPath", &R::vault_path), field("oldPath", &R::old_path),
                                            field("newTitle", &R::new_title), field("oldTitle", &R::old_title)};
};

template <>
struct brelto::json::Record<brelto::commands::RenameNoteFilenameCommandArgs> {
  using R = brelto::commands::RenameNoteFilenameCommandArgs;
  static constexpr std::string_view name = "RenameNoteFilenameCommandArgs";
  static constexpr auto fields = std::tuple{field("vaultPath", &R::vault_path), field("oldPath", &R::old_path),
                                            field("newFilenameStem", &R::new_filename_stem)};
};

template <>
struct brelto::json::Record<brelto::commands::MoveNoteToFolderCommandArgs> {
  using R = brelto::commands::MoveNoteToFolderCommandArgs;
  static constexpr std::string_view name = "MoveNoteToFolderCommandArgs";
  static constexpr auto fields = std::tuple{field("vaultPath", &R::vault_path), field("oldPath", &R::old_path),
                                            field("folderPath", &R::folder_path)};
};

template <>
struct brelto::json::Record<brelto::commands::AutoRenameUntitledCommandArgs> {
  using R = brelto::commands::AutoRenameUntitledCommandArgs;
  static constexpr std::string_view name = "AutoRenameUntitledCommandArgs";
  static constexpr auto fields = std::tuple{field("vaultPath", &R::vault_path), field("notePath", &R::note_path)};
};

template <>
struct brelto::json::Record<brelto::commands::VaultPathCommandArgs> {
  using R = brelto::commands::VaultPathCommandArgs;
  static constexpr std::string_view name = "VaultPathCommandArgs";
  static constexpr auto fields = std::tuple{field("vaultPath", &R::vault_path)};
};

template <>
struct brelto::json::Record<brelto::commands::UpdateWikilinksForRenamesCommandArgs> {
  using R = brelto::commands::UpdateWikilinksForRenamesCommandArgs;
  static constexpr std::string_view name = "UpdateWikilinksForRenamesCommandArgs";
  static constexpr auto fields = std::tuple{field("vaultPath", &R::vault_path), field("renames", &R::renames)};
};
