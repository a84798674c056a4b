#pragma once
// The full entry of one vault file, whatever its kind: reloads of one note
// and the note-creation path of the vault commands.

#include <filesystem>

#include "base/result.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault {

// A file named `*.md` (exactly) gets `parse_markdown_entry`; everything
// else, folders included, `read_file_entry`. "File does not exist: {}" when
// the path has no metadata.
Result<VaultEntry> read_vault_entry(const std::filesystem::path& path);

}  // namespace brelto::vault
