#pragma once
// The note key: how the note cache, the stamp walk and the changed-path
// registry name one note file. Its vault-relative path with `/` separators,
// no slash at either end, in full Unicode lower case, so two paths that
// differ only in letter case are one note.

#include <filesystem>
#include <string>
#include <string_view>

namespace brelto::vault_cache {

// The key of an already vault-relative path (any separators).
std::string note_key(std::string_view relative_path);

// The key of a note path: relative to the vault when it lies inside it,
// else the whole path's `normalize_path_key`. Never fails.
std::string cache_entry_key(std::string_view note_path, const std::filesystem::path& vault);

}  // namespace brelto::vault_cache
