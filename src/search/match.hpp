#pragma once
// One note text against a query: whether it matches, and the hit it makes.

#include <filesystem>
#include <optional>
#include <string_view>

#include "search/search_query.hpp"
#include "search/search_result.hpp"

namespace brelto::vault {
struct NoteParts;
struct NoteMetadata;
}  // namespace brelto::vault

namespace brelto::search {

// The searched body (after the frontmatter when the query excludes it),
// the title and the body lower-cased and scored; none when the note does
// not match. `metadata` is the one read from `note`.
std::optional<SearchResult> match_search_document(const SearchQuery& query, const std::filesystem::path& note_path,
                                                  const vault::NoteParts& note, const vault::NoteMetadata& metadata);

// The hit of a note listed without terms: score 0, a preview snippet.
SearchResult unscored_search_hit(const SearchQuery& query, const std::filesystem::path& note_path,
                                 const vault::NoteParts& note, const vault::NoteMetadata& metadata);

// The same two from a note's whole text.
std::optional<SearchResult> match_search_document(const SearchQuery& query, const std::filesystem::path& note_path,
                                                  std::string_view note_text);
SearchResult unscored_search_hit(const SearchQuery& query, const std::filesystem::path& note_path,
                                 std::string_view note_text);

}  // namespace brelto::search
