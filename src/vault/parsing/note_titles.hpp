#pragma once
// A note's display title, derived rather than stored: its first-level
// heading, else its `_title` frontmatter key, else its file name.

#include <optional>
#include <string>
#include <string_view>

namespace brelto::vault {

struct NoteParts;

// The title heading, else a non-empty `frontmatter_title` unchanged, else
// the file name (a final lower-case ".md" removed) through
// title_from_file_stem.
std::string derive_note_title(const std::optional<std::string>& frontmatter_title, const NoteParts& note,
                              std::string_view file_name);
std::string derive_note_title(const std::optional<std::string>& frontmatter_title, std::string_view text,
                              std::string_view file_name);

// derive_note_title for a note already known to have no title heading.
std::string title_without_heading(const std::optional<std::string>& frontmatter_title, std::string_view file_name);

// The text of the title heading: the first non-empty line of the body (of
// the whole text when there is no closed frontmatter block), trimmed, when
// it starts with "# ", without the two characters, inline Markdown and
// white space around; none when that leaves nothing.
std::optional<std::string> first_h1_heading(const NoteParts& note);
std::optional<std::string> first_h1_heading(std::string_view text);

// The stem split at "_" and "-", empty words dropped, each word's first
// character upper-cased (fully: "ß" gives "SS"), joined with spaces.
std::string title_from_file_stem(std::string_view stem);

// derive_note_title with the `_title` that the note's frontmatter metadata
// gives.
std::string title_of_note_text(std::string_view text, std::string_view file_name);

// The file-name stem of a note of this title: lower-cased, every character
// that is neither alphabetic nor numeric made "_", runs of "_" collapsed and
// none at either end; "untitled" when nothing is left.
std::string title_to_filename_stem(std::string_view title);

// `file_name` without a final ".md" (lower case only).
std::string_view strip_md_suffix(std::string_view file_name);

}  // namespace brelto::vault
