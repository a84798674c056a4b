#pragma once
// The bodies of the frontmatter commands. Each settles the vault and the note
// paths with the active-vault checks (only a registered vault may be written
// to), edits through the atomic note write, records each written note as the
// app's own write and, when the page named the vault, marks the notes for the
// note cache's next scan.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "frontmatter/value.hpp"

namespace brelto::commands {

// Sets `key` of the note at `path` to `value` (null removes it) and returns
// the note's new text.
Result<std::string> update_frontmatter_value(std::string path, std::string key, brelto::frontmatter::FrontmatterValue value,
                                             std::optional<std::string> vault_path);

// Removes `key` from the note at `path` and returns the note's new text.
Result<std::string> delete_frontmatter_property(std::string path, std::string key,
                                                std::optional<std::string> vault_path);

// Sets `_archived: true` in every note, in order, after all paths passed the
// checks; returns how many notes were archived. The first failing note ends
// the call: the notes before it stay archived, the ones after it untouched.
Result<std::size_t> batch_archive_notes(std::vector<std::string> paths, std::optional<std::string> vault_path);

}  // namespace brelto::commands
