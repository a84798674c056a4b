#pragma once
// Keeping folder work inside the vault on canonical paths: a folder path
// that passes the text checks can still leave the vault through a link.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace brelto::commands {

// The canonical form of `target` (which may not exist yet), once both it and
// the folder that holds its entry lie inside the canonical `vault`; the
// link itself is what a rename or removal acts on, and what it points to is
// what a reader sees, so both must stay in. Any refusal is `refusal`.
Result<std::filesystem::path> canonical_inside_vault(const std::filesystem::path& vault,
                                                     const std::filesystem::path& target, std::string_view refusal);

// True when the vault's folder-icon file, and the `.brelto` folder it is
// written through, resolve inside the vault.
bool folder_icons_file_inside_vault(const std::filesystem::path& vault);

}  // namespace brelto::commands
