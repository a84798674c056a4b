#pragma once
// The fields of one search hit: the snippet shown under its title, its
// tags and its path as text.
//
// With terms the snippet is up to three windows of the searched body, one
// line each, chosen greedily so that every further window shows a term no
// earlier one showed, in text order, joined by " … ". Without terms it is a
// preview: the first 160 characters of the text after the frontmatter with
// its white space collapsed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_result.hpp"

namespace brelto::vault {
struct NoteParts;
}  // namespace brelto::vault

namespace brelto::search {

// `note` holds the whole note, `body` is the text that was searched (the
// note after its frontmatter, or the whole note); `title`, `score` and
// `tags` (the note's, normalised) are taken over as they are.
SearchResult build_search_snippet(const std::vector<std::string>& terms, const std::filesystem::path& note_path,
                                  const vault::NoteParts& note, std::string_view body, std::string title,
                                  double score, std::vector<std::string> tags);

// The snippet alone.
std::string search_snippet_text(const std::vector<std::string>& terms, const vault::NoteParts& note,
                                std::string_view body);
// The same with `note_text` the whole note.
std::string search_snippet_text(const std::vector<std::string>& terms, std::string_view note_text,
                                std::string_view body);

}  // namespace brelto::search
