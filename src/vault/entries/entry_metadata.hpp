#pragma once
// Completing an entry with a note's frontmatter metadata.

#include <optional>
#include <string>
#include <string_view>

#include "vault/entries/vault_entry.hpp"
#include "vault/parsing/note_metadata.hpp"

namespace brelto::vault {

// Fills `tags`, `status`, `icon`, `id`, `noteWidth`, the three flags and
// `favoriteIndex` from the metadata. The title (already derived), the two
// maps and everything else stay as they are.
VaultEntry apply_note_metadata(VaultEntry entry, const NoteMetadata& metadata);

// A text, or the first text of a list (none for an empty list).
std::optional<std::string> first_text(const std::optional<StringOrList>& value);

// `_width` as an entry keeps it: trimmed and ASCII lower-cased, "wide",
// "full" and "normal" as they are, "<n>px" for a whole number n from 1 to
// 4294967295 (an optional "+" and leading zeros allowed, written without
// them); anything else is none.
std::optional<std::string> normalize_note_width(std::string_view width);

}  // namespace brelto::vault
