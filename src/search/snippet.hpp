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

namespace brelto::search {

// `note_text` is the whole note, `body` the text that was searched (the
// note after its frontmatter, or the whole note); `title` and `score` are
// taken over as they are.
SearchResult build_search_snippet(const std::vector<std::string>& terms, const std::filesystem::path& note_path,
                                  std::string_view note_text, std::string_view body, std::string title,
                                  double score);

// The snippet alone.
std::string search_snippet_text(const std::vector<std::string>& terms, std::string_view note_text,
                                std::string_view body);

}  // namespace brelto::search
