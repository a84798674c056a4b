#include "renames/note_rename.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "base/path_compare.hpp"
#include "frontmatter/edit.hpp"
#include "frontmatter/split.hpp"
#include "note_file/note_read.hpp"
#include "note_file/note_write.hpp"
#include "paths/file_name.hpp"
#include "paths/path_forms.hpp"
#include "renames/link_names.hpp"
#include "renames/rename_recovery.hpp"
#include "renames/rename_transaction.hpp"
#include "renames/vault_rename_lock.hpp"
#include "renames/wikilink_rewrite.hpp"
#include "text/lines.hpp"
#include "text/unicode.hpp"
#include "vault/parsing/note_titles.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::renames {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTitleKey = "_title";
constexpr std::string_view kNoteSuffix = ".md";

// What every operation knows of the note once it has been read.
struct NoteBeforeRename {
  std::string text;
  std::string file_name;
  std::string title;
};

// The note's metadata must be readable (links followed).
Status require_note_exists(const fs::path& note) {
  std::error_code ec;
  const fs::file_status status = fs::status(note, ec);
  if (ec || !fs::exists(status)) return fail("File does not exist: " + paths::path_to_text(note));
  return {};
}

// The note's text (UTF-8, a regular file), its file name and its title:
// the caller's old title when given, else the title the note shows.
Result<NoteBeforeRename> read_note_before_rename(const fs::path& note, const std::optional<std::string>& old_title) {
  auto text = note_file::read_utf8_file(note);
  if (!text) return fail(std::move(text).error());
  NoteBeforeRename read;
  read.text = std::move(*text);
  read.file_name = paths::path_to_text(note.filename());
  read.title = old_title ? *old_title
                         : vault::derive_note_title(frontmatter_title_value(read.text), read.text, read.file_name);
  return read;
}

// The new path in the reply and the link rewrite in every other note.
NoteRenameResult links_after_note_rename(const fs::path& vault, const std::vector<std::string>& names,
                                         const fs::path& new_path) {
  NoteRenameResult result;
  result.new_path = paths::path_to_text(new_path);
  const LinkRewriteCounts counts = rewrite_wikilinks(vault, names, note_link_key(new_path, vault), new_path);
  result.updated_files = counts.updated;
  result.failed_updates = counts.failed;
  return result;
}

NoteRenameResult unchanged_note(const fs::path& note) { return {paths::path_to_text(note), 0, 0}; }

// The steps after a committed move: the caches learn both paths at once
// (before the rewrite, which marks the notes it writes itself), the links
// naming the note by its old names are rewritten, and only then do the
// record and the backup go, with `committed`.
NoteRenameResult finish_committed_move(const fs::path& vault, const fs::path& note, const NoteBeforeRename& before,
                                       const CommittedRename& committed) {
  vault_changes::mark_vault_paths_changed(vault, std::vector<fs::path>{note, committed.new_path()});
  const std::vector<std::string> names = link_target_names(before.title, note_link_key(note, vault));
  return links_after_note_rename(vault, names, committed.new_path());
}

// Moves the note, its text unchanged, to exactly `target` through a rename
// transaction, then rewrites the links to it.
Result<NoteRenameResult> move_note_to_target(const fs::path& vault, const fs::path& note,
                                             const NoteBeforeRename& before, const fs::path& target) {
  auto txn = rename_txn_dir(vault);
  if (!txn) return fail(std::move(txn).error());
  auto handle = prepare_rename_transaction(txn->path(), paths::path_to_text(note), note);
  if (!handle) return fail(std::move(handle).error());
  auto staged = stage_rename_file(txn->path(), before.text);
  if (!staged) return fail(std::move(staged).error());
  auto committed = commit_staged_rename(*handle, std::move(*staged), target);
  if (!committed) return fail(std::move(committed).error());
  return finish_committed_move(vault, note, before, *committed);
}

// The title rename once the vault's lock is held: `auto_rename_untitled_note`
// holds it across its own read and this.
Result<NoteRenameResult> rename_to_title_locked(const fs::path& vault, const fs::path& note,
                                                std::string_view new_title,
                                                const std::optional<std::string>& old_title,
                                                const VaultRenameLock& lock) {
  if (auto recovered = recover_rename_transactions(vault, lock); !recovered) return fail(std::move(recovered).error());
  if (auto exists = require_note_exists(note); !exists) return fail(std::move(exists).error());
  const std::string_view title = text::trim_white_space(new_title);
  if (title.empty()) return fail("New title cannot be empty");
  auto before = read_note_before_rename(note, old_title);
  if (!before) return fail(std::move(before).error());

  const std::string new_file_name = vault::title_to_filename_stem(title) + std::string(kNoteSuffix);
  const bool same_title = title == before->title;
  // The vault root's own AGENTS.md keeps its name whatever its title.
  const bool root_agents_file =
      before->file_name == "AGENTS.md" && note_link_key(note, vault).find('/') == std::string::npos;
  const bool keeps_name = new_file_name == before->file_name || root_agents_file;
  // Nothing to do: nothing is created, not even the transaction folder.
  if (same_title && keeps_name) return unchanged_note(note);

  const std::string new_text = same_title ? before->text : set_title_frontmatter(before->text, title);
  if (keeps_name) {
    // Only the title changed: the note is replaced whole in place, and no
    // link is rewritten (they name the file, which stays). The atomic note
    // write keeps a linked note a link and the file's own mode.
    if (auto written = note_file::write_note_atomically(note, new_text); !written) {
      return fail("Failed to replace " + paths::path_to_text(note) + ": " + written.error().message());
    }
    vault_changes::mark_vault_paths_changed(vault, std::vector<fs::path>{note});
    return unchanged_note(note);
  }

  auto txn = rename_txn_dir(vault);
  if (!txn) return fail(std::move(txn).error());

  const fs::path folder = note.parent_path();
  if (folder.empty()) return fail("Cannot determine parent directory");
  auto handle = prepare_rename_transaction(txn->path(), paths::path_to_text(note), note);
  if (!handle) return fail(std::move(handle).error());
  auto staged = stage_rename_file(txn->path(), new_text);
  if (!staged) return fail(std::move(staged).error());
  // The old file is in the backup by the time a name is tried, so the
  // note's own old name is never counted as taken.
  auto committed = commit_staged_rename_unique(*handle, std::move(*staged), new_file_name, folder);
  if (!committed) return fail(std::move(committed).error());
  return finish_committed_move(vault, note, *before, *committed);
}

// The folder must lie in the vault the note is renamed in: the command
// layer checks it against the active vault, which need not be the note's.
Status require_folder_in_vault(const fs::path& vault, const fs::path& folder) {
  std::error_code ec;
  const fs::path canonical_vault = fs::canonical(vault, ec);
  if (ec) return fail("Path must stay inside the active vault");
  const fs::path canonical_folder = fs::canonical(folder, ec);
  if (ec || !path_inside(canonical_folder, canonical_vault)) return fail("Path must stay inside the active vault");
  return {};
}

// Whether `folder` is the folder the note already lies in, by name or by
// the same folder on disk under another spelling (`.`, `..`, a link).
bool is_notes_own_folder(const fs::path& folder, const fs::path& note, const fs::path& target) {
  if (same_path(target, note) || same_path(target.lexically_normal(), note.lexically_normal())) return true;
  std::error_code ec;
  const fs::path canonical_folder = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path canonical_parent = fs::canonical(note.parent_path().empty() ? fs::path(".") : note.parent_path(), ec);
  return !ec && same_path(canonical_folder, canonical_parent);
}

}  // namespace

bool is_untitled_file_name(std::string_view file_name) {
  std::string_view stem = file_name;
  if (stem.ends_with(kNoteSuffix)) stem.remove_suffix(kNoteSuffix.size());
  constexpr std::string_view prefix = "untitled-";
  if (stem.size() < prefix.size() || !stem.starts_with(prefix)) return false;
  const std::string_view digits = stem.substr(stem.rfind('-') + 1);
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::string> frontmatter_title_value(std::string_view text) {
  const auto split = frontmatter::split_frontmatter(text);
  const auto* block = std::get_if<frontmatter::frontmatter_split::Found>(&split);
  if (block == nullptr) return std::nullopt;
  const std::string_view yaml = block->yaml;
  std::size_t at = 0;
  while (at != std::string_view::npos && at < yaml.size()) {
    std::size_t next = 0;
    const std::string_view line = text::trim_white_space_start(text::line_at(yaml, at, next));
    at = next;
    std::string_view value;
    if (line.starts_with("_title:")) {
      value = line.substr(7);
    } else if (line.starts_with("\"_title\":")) {
      value = line.substr(9);
    } else {
      continue;
    }
    value = text::trim_white_space(value);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    while (!value.empty() && value.front() == '\'') value.remove_prefix(1);
    while (!value.empty() && value.back() == '\'') value.remove_suffix(1);
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

std::string set_title_frontmatter(std::string_view text, std::string_view title) {
  auto edited = frontmatter::edit_frontmatter_key(text, kTitleKey, frontmatter::FrontmatterValue{std::string(title)});
  // A block that is opened but never closed cannot be edited: the note
  // keeps its text.
  if (!edited) return std::string(text);
  return std::move(*edited);
}

Result<NoteRenameResult> rename_note_to_title(const fs::path& vault, const fs::path& note, std::string_view new_title,
                                              const std::optional<std::string>& old_title) {
  const VaultRenameLock lock = lock_vault_renames(vault);
  return rename_to_title_locked(vault, note, new_title, old_title, lock);
}

Result<NoteRenameResult> rename_note_file(const fs::path& vault, const fs::path& note, std::string_view new_stem) {
  const VaultRenameLock lock = lock_vault_renames(vault);
  if (auto recovered = recover_rename_transactions(vault, lock); !recovered) return fail(std::move(recovered).error());
  if (auto exists = require_note_exists(note); !exists) return fail(std::move(exists).error());
  std::string_view stem = text::trim_white_space(new_stem);
  if (stem.size() >= kNoteSuffix.size() && stem.ends_with(kNoteSuffix)) {
    stem.remove_suffix(kNoteSuffix.size());
    stem = text::trim_white_space(stem);
  }
  if (stem.empty()) return fail("New filename cannot be empty");
  if (auto valid = paths::validate_file_name(stem, "Invalid filename"); !valid) return fail(std::move(valid).error());
  auto before = read_note_before_rename(note, std::nullopt);
  if (!before) return fail(std::move(before).error());

  const std::string new_file_name = std::string(stem) + std::string(kNoteSuffix);
  // Byte for byte: a change of letter case alone is a rename.
  if (new_file_name == before->file_name) return unchanged_note(note);
  const fs::path folder = note.parent_path();
  if (folder.empty()) return fail("Cannot determine parent directory");
  return move_note_to_target(vault, note, *before, folder / new_file_name);
}

Result<NoteRenameResult> move_note_file(const fs::path& vault, const fs::path& note, const fs::path& folder) {
  const VaultRenameLock lock = lock_vault_renames(vault);
  if (auto recovered = recover_rename_transactions(vault, lock); !recovered) return fail(std::move(recovered).error());
  if (auto exists = require_note_exists(note); !exists) return fail(std::move(exists).error());
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (ec || !fs::exists(status)) return fail("Folder does not exist: " + paths::path_to_text(folder));
  if (!fs::is_directory(status)) return fail("Folder is not a directory: " + paths::path_to_text(folder));
  if (auto inside = require_folder_in_vault(vault, folder); !inside) return fail(std::move(inside).error());
  auto before = read_note_before_rename(note, std::nullopt);
  if (!before) return fail(std::move(before).error());

  const fs::path target = folder / note.filename();
  if (is_notes_own_folder(folder, note, target)) return unchanged_note(note);
  return move_note_to_target(vault, note, *before, target);
}

Result<std::optional<NoteRenameResult>> auto_rename_untitled_note(const fs::path& vault, const fs::path& note) {
  const fs::path file_name = note.filename();
  // Any other note is left alone without touching the disk.
  if (file_name.empty() || !is_untitled_file_name(paths::path_to_text(file_name))) return std::nullopt;
  // One lock across the read for the heading and the rename, so the heading
  // read is the one the rename acts on.
  const VaultRenameLock lock = lock_vault_renames(vault);
  auto text = note_file::read_utf8_file(note);
  if (!text) return fail(std::move(text).error());
  auto heading = vault::first_h1_heading(*text);
  if (!heading) return std::nullopt;
  auto renamed = rename_to_title_locked(vault, note, *heading, std::nullopt, lock);
  if (!renamed) return fail(std::move(renamed).error());
  return std::optional<NoteRenameResult>(std::move(*renamed));
}

}  // namespace brelto::renames
