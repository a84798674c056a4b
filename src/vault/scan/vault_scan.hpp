#pragma once
// The note entries of a whole vault, newest first: what the note cache is
// built and rebuilt from.

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault {

// Every Markdown note of the vault (see vault_walk.hpp for what the walk
// keeps) in the order of `sort_scanned_entries`. Notes named exactly `.md`
// get the light builder, other Markdown files (`.MD`, `.markdown`) the plain
// file entry. Fails only when the vault path is missing or not a folder;
// a note whose entry cannot be built is logged and left out. The entries
// are built on every core, each note opened once; the result and the log
// lines (in walk order, after the build) are those of a build one by one.
Result<std::vector<VaultEntry>> scan_vault_entries(const std::filesystem::path& vault);

// Settles what interrupted note renames left in the vault (see
// renames/rename_recovery.hpp) before a scan or a listing walks it, so the
// walk sees every note at the one path it now has; a failure is logged and
// the scan goes on. Skipped while a rename of the vault is at work (it
// settles them itself). One stat when nothing is pending.
void settle_interrupted_renames(const std::filesystem::path& vault);

// Newest `modifiedAt` first, entries without one last; ties keep their order.
void sort_scanned_entries(std::vector<VaultEntry>& entries);

}  // namespace brelto::vault
