#pragma once
// Where a new default vault goes: "Getting Started" in the user's Documents
// folder. Only what the known-vault list and the Getting Started target need.

#include <filesystem>

#include "base/result.hpp"

namespace brelto::commands::vault {

// `~/Documents/Getting Started` (the folders need not exist); "Could not
// determine Documents directory" without a home folder.
Result<std::filesystem::path> default_vault_path();

}  // namespace brelto::commands::vault
