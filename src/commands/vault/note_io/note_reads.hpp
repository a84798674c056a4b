#pragma once
// The page's reads of one vault file. Each settles the vault (the given
// `vault_path`, else the known vault holding an absolute path, else the
// active vault), which must be a registered vault, requires the file to
// exist inside it, and reads it; the checks' error texts come back
// unchanged. Nothing is written or cached.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "commands/vault/note_io/note_read_reply.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::commands {

// The note's text with its content counts and the time the read took.
Result<NoteReadReply> read_note_for_open(const std::string& path, const std::optional<std::string>& vault_path);

// The note's text alone.
Result<std::string> get_note_content(const std::string& path, const std::optional<std::string>& vault_path);

// A file of kind text, up to 2 MiB ("brelto:vault-file:notText",
// "brelto:vault-file:tooLarge", "brelto:vault-file:notUtf8").
Result<std::string> read_vault_file_text(const std::string& path, const std::optional<std::string>& vault_path);

// The entry of one note or file, built from the file itself. Without
// `vault_path`, an absolute existing path is first looked up among the
// vaults the vault list knows (a vault list that cannot be read fails the
// call).
Result<brelto::vault::VaultEntry> reload_vault_entry(const std::string& path,
                                                     const std::optional<std::string>& vault_path);

// The known vault holding `path` for `reload_vault_entry`: none unless the
// path, as sent, is absolute and exists and a known vault contains it (the
// deepest; among equally deep ones the last listed). Fails only when the
// vault list cannot be read, or for a path holding a NUL.
Result<std::optional<std::string>> known_vault_holding(const std::string& path);

}  // namespace brelto::commands
