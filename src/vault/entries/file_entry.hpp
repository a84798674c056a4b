#pragma once
// The entry of a file that is not read as a Markdown note: attachments,
// other files, Markdown files whose extension is not exactly "md", folders.

#include <filesystem>

#include "base/result.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault {

// Name, kind, times and size; the title is the file name, or for `*.yaml`
// and `*.yml` the text under a top-level `name` key when there is one.
// Fails only when the metadata cannot be read ("Failed to stat {}: {}").
Result<VaultEntry> read_file_entry(const std::filesystem::path& path);

}  // namespace brelto::vault
