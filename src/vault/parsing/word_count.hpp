#pragma once
// The `wordCount` of a note, by the shared word-count contract: wikilinks
// and Markdown marker characters removed, every Han, Hiragana or Katakana
// character one word, then runs of letters and digits (with apostrophes
// inside) one word each.

#include <cstdint>
#include <string_view>

namespace brelto::vault {

// The contract's four patterns compiled with ICU, built once per process on
// first use (a pattern that does not compile stops the program) and shared
// read-only by every thread.
struct WordCountPatterns;
const WordCountPatterns& word_count_patterns();

struct NoteParts;

// The word count of a note (only its body is counted, the whole text when
// it has no closed frontmatter block), at most 4294967295.
std::uint32_t count_note_words(const NoteParts& note);
// The same from the note's whole text.
std::uint32_t count_note_words(std::string_view text);

}  // namespace brelto::vault
