#pragma once
// The entry of one Markdown note, built two ways from the same rules:
//
// - `parse_markdown_entry`, the full builder, reads the whole note and fills
//   every field (reloads, note creation);
// - `read_markdown_entry`, the light builder of the vault scans, opens the
//   note once, takes its times and size from the open file and reads the
//   first 64 KiB at most; it leaves `snippet`, `outgoingLinks`, `wordCount`,
//   `relationships` and `properties` empty. A note whose first 64 KiB do not
//   reach past its frontmatter to a non-empty body line gets the full entry
//   instead, from the rest of the same open file.
//
// Both use the path as given: they neither normalise it nor check where it
// lies. Nothing is shared between calls; any number may run at once.

#include <cstddef>
#include <filesystem>

#include "base/result.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault {

inline constexpr std::size_t light_entry_read_limit = 65536;

// The note read whole as UTF-8: "Failed to read {}: {}" when it cannot be,
// "Failed to stat {}: {}" when its metadata cannot be read afterwards.
Result<VaultEntry> parse_markdown_entry(const std::filesystem::path& path);

// Invalid UTF-8 in the prefix is replaced by U+FFFD rather than refused.
Result<VaultEntry> read_markdown_entry(const std::filesystem::path& path);

}  // namespace brelto::vault
