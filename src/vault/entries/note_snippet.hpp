#pragma once
// The excerpt of a note shown in the note list.

#include <cstddef>
#include <string>
#include <string_view>

namespace brelto::vault {

struct NoteParts;

inline constexpr std::size_t snippet_max_bytes = 160;

// The first lines of the body's text (headings, fences and `---` lines
// skipped, list markers removed), joined with spaces and without inline
// Markdown; the heading texts when there is nothing else. A title heading
// opening the body is left out. Longer than 160 bytes: cut at a character
// boundary and ended with "...".
std::string note_snippet(const NoteParts& note);
// The same from the note's whole text.
std::string note_snippet(std::string_view text);

}  // namespace brelto::vault
