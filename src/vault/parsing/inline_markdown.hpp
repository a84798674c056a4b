#pragma once
// Inline Markdown removed from a heading or a snippet: strikethrough, links
// and wikilinks give their visible text, emphasis and code marks go.

#include <string>
#include <string_view>

namespace brelto::vault {

// Five replacements in order, each of every non-overlapping match
// (leftmost first) by its first group:
//   1. ~~(\S[^~]*\S|\S)~~        strikethrough, keeps the struck text
//   2. \[([^\]]+)\]\([^)]+\)    Markdown link, keeps its text
//   3. \[\[[^|\]]+\|([^\]]+)\]\] wikilink with an alias, keeps the alias
//   4. \[\[([^\]]+)\]\]          wikilink, keeps the target
//   5. \[\[([^\]]*)$             wikilink left open at the very end
// (\S is any character but Unicode white space). Then `*` and backquotes
// are dropped, a backslash before `*`, `_` or a backquote writes that
// character alone, and `_` stays only between two letters or digits.
std::string strip_inline_markdown(std::string_view text);

namespace detail {
// The five replacements alone, for the pattern tests.
std::string apply_inline_markdown_patterns(std::string_view text);
}  // namespace detail

}  // namespace brelto::vault
