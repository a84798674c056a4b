#pragma once
// Rolling back note renames that a crash left half done.
// `scan_vault_entries` calls it before every scan. The recovery replays the
// records in `.brelto-rename-txn`; until renames are built there is nothing
// to recover.

#include <filesystem>

#include "base/result.hpp"

namespace brelto::vault {

// Nothing on success, or the error text of the first record that could not
// be read or rolled back.
Status recover_rename_transactions(const std::filesystem::path& vault);

}  // namespace brelto::vault
