#pragma once
// The first step of every cache operation on a vault: it must be a folder
// (links followed).

#include <filesystem>

#include "base/result.hpp"

namespace brelto::vault::cache {

// "Vault path does not exist or is not a directory: {}".
Status check_vault_folder(const std::filesystem::path& vault);

}  // namespace brelto::vault::cache
