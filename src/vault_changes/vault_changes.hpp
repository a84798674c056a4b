#pragma once
// The app's own changes to the notes of a vault, told to the two caches
// that would otherwise go on trusting what they hold: the note cache's
// changed-path registry and the vault's search index. Every command body
// that writes, creates, moves or removes notes (or folders holding them)
// calls this once its change is on disk, as the watcher does for changes
// made by other programs.

#include <filesystem>
#include <string>
#include <vector>

namespace brelto::vault_changes {

// Marks the paths (notes or folders, spelled on top of `vault_root` as the
// boundary hands them out; `.` and `..` below the root are taken out) dirty
// for the next cached scan of the vault, and the vault's search index stale
// with their keys, so the next search reads them again or drops them. The
// vault is named as the page names it: that spelling identifies it to both
// caches. An empty list marks nothing.
void mark_vault_paths_changed(const std::filesystem::path& vault_root, const std::vector<std::filesystem::path>& paths);
void mark_vault_paths_changed(const std::filesystem::path& vault_root, const std::vector<std::string>& paths);

// Every note of the vault may have changed (changes went unseen): both
// caches read the whole vault again.
void mark_vault_all_changed(const std::filesystem::path& vault_root);

// After a folder of the vault moved from `old_folder` to `new_folder`:
// both folders and every file now below the new one, under its new path.
// Every note there changed its path, and one whose key stayed the same (a
// rename in letter case only) would otherwise keep its old path in the
// note cache. Links below the folder are not followed.
void mark_vault_folder_moved(const std::filesystem::path& vault_root, const std::filesystem::path& old_folder,
                             const std::filesystem::path& new_folder);

}  // namespace brelto::vault_changes
