#pragma once
// Rewriting the wikilinks that name a renamed note by one of its old names
// so they name its new link key. A link matches when it is "[[", exactly
// one of the names (letter case counts; where two names fit at one place
// the earlier one wins), optionally "|" and an alias without "]", and "]]".
// "[[name.md]]", "[[name#heading]]" and another letter case do not match.
// The whole note is rewritten, code blocks and frontmatter alike.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "renames/detected_rename.hpp"

namespace brelto::renames {

// `text` with every non-overlapping link to one of `names` (scanning left
// to right) made "[[<new_key>]]" or "[[<new_key>|<alias>]]"; none when no
// link matched. Empty names are ignored.
std::optional<std::string> rewrite_wikilinks_in_text(std::string_view text, const std::vector<std::string>& names,
                                                     std::string_view new_key);

struct LinkRewriteCounts {
  // Notes rewritten and saved.
  std::uint64_t updated = 0;
  // Notes that could not be read as UTF-8 text or written (a link to a
  // folder that bears a note's name is no note and not counted).
  std::uint64_t failed = 0;
};

// Every Markdown note of the vault (extension "md" exactly, at any depth,
// dot folders but `.git` included, links to folders not followed) but the one at
// `new_path` is read and, when a link changed, written back through the
// atomic note write; the rewritten notes are told to the note cache and the
// search index (`vault_changes`). Notes are read and rewritten on every
// core. No names: nothing is read.
LinkRewriteCounts rewrite_wikilinks(const std::filesystem::path& vault, const std::vector<std::string>& names,
                                    std::string_view new_key, const std::filesystem::path& new_path);

// For each rename in list order, the links to its old names (the title
// made from the old file stem, the old link key, the old stem) rewritten to
// its new key in every note but the renamed one; the number of notes
// rewritten, summed over the renames (a note that links to two of them
// counts twice). One walk of the vault for the whole list; each note is
// read once and written once. Notes that cannot be read or written are
// passed over and not counted.
std::uint64_t apply_wikilink_renames(const std::filesystem::path& vault, const std::vector<DetectedRename>& renames);

}  // namespace brelto::renames
