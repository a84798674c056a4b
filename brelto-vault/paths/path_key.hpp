#pragma once
// The form in which paths are compared between subsystems, and the
// vault-relative path of a file.
//
// Keys keep letter case: two paths that differ only in case are two keys.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::paths {

// Forward slashes only, `/private/tmp` written `/tmp`, no trailing slash
// (`/` stays `/`).
std::string normalize_path_key(std::string_view path);

// Every `\` turned into `/`, leading and trailing `/` removed (inner runs of
// slashes stay).
std::string normalize_relative_path(std::string_view path);

// The file's path below the vault folder, with `/` separators and no slash at
// either end; the empty text for the vault folder itself. Fails with "File {}
// is not inside vault {}" (both as given) for a path outside it.
Result<std::string> vault_relative_path(const std::filesystem::path& vault, const std::filesystem::path& file);

}  // namespace brelto::paths
