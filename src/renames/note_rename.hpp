#pragma once
// Renaming and moving notes. Each operation takes the vault's rename lock
// for its whole run, first settles what an interrupted rename left behind
// (`recover_rename_transactions`), then moves the note through a rename
// transaction and, when its path changed, rewrites the wikilinks that named
// it in the other notes, all before the transaction's record and backup go.
// The note cache and the search index learn the old path, the new path and
// every rewritten note at once (`vault_changes`).
//
// `vault` is the vault root as the boundary settled it and `note` a checked
// path of an existing note spelled on top of it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/record_fields.hpp"

namespace brelto::renames {

// The reply of the rename and move commands (snake_case keys).
struct NoteRenameResult {
  // The note's full path afterwards (the numbered one after a clash); the
  // path as passed when it did not change.
  std::string new_path;
  // Other notes whose links were rewritten and saved.
  std::uint64_t updated_files = 0;
  // Notes whose reading or writing failed during the link rewrite.
  std::uint64_t failed_updates = 0;
  bool operator==(const NoteRenameResult&) const = default;
};

// Gives the note a new title: `_title` set in its frontmatter when the
// title changed, and the file renamed after the title
// (`title_to_filename_stem` + ".md", numbered "_2", "_3", ... on a clash),
// except the vault root's own AGENTS.md, which keeps its name. `old_title`
// only tells whether the title changed; without it the note's own title
// counts. Errors: "File does not exist: {}", "New title cannot be empty",
// "Failed to read {}: {}", "Cannot determine parent directory", "Failed to
// replace {}: {}" and those of the transaction.
Result<NoteRenameResult> rename_note_to_title(const std::filesystem::path& vault, const std::filesystem::path& note,
                                              std::string_view new_title,
                                              const std::optional<std::string>& old_title);

// Renames the note's file to `new_stem` + ".md" in its folder (a typed
// ".md" is taken off first), its text unchanged. "New filename cannot be
// empty", "Invalid filename", "A note with that name already exists" and
// the errors above.
Result<NoteRenameResult> rename_note_file(const std::filesystem::path& vault, const std::filesystem::path& note,
                                          std::string_view new_stem);

// Moves the note, unchanged, into `folder`, which must lie in `vault` on
// canonical paths ("Path must stay inside the active vault"); a folder that
// is the note's own, under any spelling, changes nothing. "Folder does not
// exist: {}", "Folder is not a directory: {}", "A note with that name
// already exists" and the errors above.
Result<NoteRenameResult> move_note_file(const std::filesystem::path& vault, const std::filesystem::path& note,
                                        const std::filesystem::path& folder);

// For an untitled note (`is_untitled_file_name`) whose body starts with a
// level-one heading: `rename_note_to_title` with that heading, under one
// hold of the lock with the read that found it. None for any other note;
// one that is not untitled is not even read.
Result<std::optional<NoteRenameResult>> auto_rename_untitled_note(const std::filesystem::path& vault,
                                                                  const std::filesystem::path& note);

// A file name that the app gave a new note: with one final ".md" (exact
// case) removed, at least 9 bytes, "untitled-" at the start and only ASCII
// digits (maybe none) after the last "-".
bool is_untitled_file_name(std::string_view file_name);

// The first non-empty `_title` value of the frontmatter block, read line by
// line (`_title:` or `"_title":`, the value trimmed of white space, then of
// double quotes, then of apostrophes); none without a closed block.
std::optional<std::string> frontmatter_title_value(std::string_view text);

// `text` with the frontmatter key `_title` set to `title` (a new block when
// there is none); the text unchanged when its block is never closed.
std::string set_title_frontmatter(std::string_view text, std::string_view title);

}  // namespace brelto::renames

template <>
struct brelto::json::Record<brelto::renames::NoteRenameResult> {
  using R = brelto::renames::NoteRenameResult;
  static constexpr std::string_view name = "NoteRenameResult";
  static constexpr auto fields = std::tuple{field("new_path", &R::new_path), field("updated_files", &R::updated_files),
                                            field("failed_updates", &R::failed_updates)};
};
