#pragma once
// Rewriting the notes of a vault from earlier frontmatter conventions to
// the tags contract: a note type (`type`, `is_a`, "Is A") becomes tags,
// app state moves to `_` keys, retired keys go. The rewrite is by lines:
// every entry it does not touch, the order of entries and the body stay
// byte for byte, and a note is written only when an entry had to change.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::vault_lifecycle {

enum class LegacyKeyKind { type, tags, rename, drop, keep };

struct LegacyKeyAction {
  LegacyKeyKind kind = LegacyKeyKind::keep;
  std::string_view new_key;  // for `rename`
};

// What becomes of a top-level frontmatter key; trimmed and ASCII
// lower-cased before the lookup.
LegacyKeyAction legacy_frontmatter_keys(std::string_view key);

// The `tags` line: an inline list of double-quoted items.
std::string render_tags_line(const std::vector<std::string>& tags);

// The note's new text, or none when nothing in it has to change (also
// without a closed frontmatter block).
std::optional<std::string> migrate_note_text(std::string_view text);

struct FrontmatterMigration {
  std::size_t count = 0;                         // notes rewritten
  std::vector<std::filesystem::path> rewritten;  // spelled on top of the vault path given
};

// Every Markdown note of the vault (links followed, loops and links out of
// the vault not; nothing whose path has a component starting with "."),
// rewritten in place through the atomic note write. A note that cannot be
// read or written is logged and passed over. Fails only with "Vault path
// does not exist or is not a directory: {}".
Result<FrontmatterMigration> migrate_frontmatter_to_tags(const std::filesystem::path& vault);

}  // namespace brelto::vault_lifecycle
