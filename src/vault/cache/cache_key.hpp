#pragma once
// The note key: how the note cache, the stamp walk and the changed-path
// registry name one note file. Its vault-relative path with `/` separators,
// no slash at either end; in full Unicode lower case where the vault's file
// system folds letter case (paths/name_case.hpp), so two paths that differ
// only in letter case are one note there and two notes everywhere else.

#include <filesystem>
#include <string>
#include <string_view>

#include "paths/name_case.hpp"

namespace brelto::vault::cache {

// The key of an already vault-relative path (any separators) by the
// vault's rule.
std::string note_key(std::string_view relative_path, paths::NameCase name_case);

// The folded key, whatever the vault: the changed-path registry marks by it,
// so a mark made under any spelling reaches every note it may name.
std::string note_key(std::string_view relative_path);

// The key of a note path: relative to the vault when it lies inside it,
// else the whole path's `normalize_path_key`. Never fails.
std::string cache_entry_key(std::string_view note_path, const std::filesystem::path& vault,
                            paths::NameCase name_case);

}  // namespace brelto::vault::cache
