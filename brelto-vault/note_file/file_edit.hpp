#pragma once
// Editing one frontmatter key of a Markdown note on disk. No tripwire and no
// `_modified` stamp on this road.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "frontmatter/value.hpp"

namespace brelto::note_file {

// True when the file name's extension (after the last dot that is not its
// first character) is `md` or `markdown` in any ASCII case.
bool is_markdown_note_path(const std::filesystem::path& path);

// Fails with "File does not exist: {}" or "Frontmatter can only be updated on
// Markdown notes: {}".
Status require_markdown_note(const std::filesystem::path& path);

// Sets `key` (null removes it) and writes the note back atomically when its
// bytes change; returns the text the note now holds (the text written, not
// a second read another writer may have changed). Errors: those of
// `require_markdown_note`, "Failed to read {}: {}", "Malformed frontmatter:
// no closing ---", "Failed to write {}: {}"; on an error the file is
// unchanged.
Result<std::string> set_frontmatter_in_file(const std::filesystem::path& path, std::string_view key,
                                            const frontmatter::FrontmatterValue& value);

Result<std::string> delete_frontmatter_key_in_file(const std::filesystem::path& path, std::string_view key);

}  // namespace brelto::note_file
