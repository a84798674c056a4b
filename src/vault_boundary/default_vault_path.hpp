#pragma once
// Where a new default vault goes: "Getting Started" in the user's Documents
// folder.

#include <filesystem>
#include <optional>

#include "base/result.hpp"

namespace brelto::vault_boundary {

inline constexpr std::string_view kNoDocumentsDirectory = "Could not determine Documents directory";

// The user's home folder, the one `~` expands to; none when it is unknown
// or empty.
std::optional<std::filesystem::path> profile_known_folder();

// The user's Documents folder: XDG_DOCUMENTS_DIR of the user-dirs.dirs file
// in the configuration home when it names one, else none.
std::optional<std::filesystem::path> documents_known_folder();

// The Documents folder (else the home folder joined with "Documents")
// joined with "Getting Started"; the folders need not exist. "Could not
// determine Documents directory" when neither folder is known.
Result<std::filesystem::path> default_vault_path();

}  // namespace brelto::vault_boundary
