/*
 * Turns one note into a search hit. note_texts picks the text to search and the title;
 * match_search_document lower-cases both, scores them against the terms, and builds a snippet only
 * when they score. unscored_search_hit skips scoring and builds the snippet with score 0. Both
 * attach the note's normalized tags. The overloads that take a note's whole text split it into
 * parts and parse its metadata, then hand off to the part-based versions.
 */
#include "search/match.hpp"

#include "base/text.hpp"
#include "search/scoring.hpp"
#include "search/snippet.hpp"
#include "text/unicode.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"
#include "vault/parsing/note_titles.hpp"

namespace brelto::search {

namespace {

// body is a view into the NoteParts it was taken from, so it must not outlive that note.
struct NoteTexts {
  std::string_view body;
  std::string title;
};

NoteTexts note_texts(const SearchQuery& query, const std::filesystem::path& note_path, const vault::NoteParts& note,
                     const vault::NoteMetadata& metadata) {
  NoteTexts texts;
  texts.body = query.exclude_frontmatter ? note.body : note.text;
  // A file name that is not UTF-8 counts as empty for the title.
  const std::string file_name = note_path.filename().native();
  texts.title = vault::derive_note_title(metadata.title, note, is_valid_utf8(file_name) ? file_name : std::string());
  return texts;
}

}  // namespace

std::optional<SearchResult> match_search_document(const SearchQuery& query, const std::filesystem::path& note_path,
                                                  const vault::NoteParts& note, const vault::NoteMetadata& metadata) {
  NoteTexts texts = note_texts(query, note_path, note, metadata);
  // Only the lower-cased copies are scored; the snippet below is built from the original body and
  // title.
  const auto score = score_search_document(query.terms, text::unicode_lowercase(texts.title),
                                           text::unicode_lowercase(texts.body));
  if (!score) return std::nullopt;
  return build_search_snippet(query.terms, note_path, note, texts.body, std::move(texts.title), *score,
                              vault::normalize_tags(metadata.tags));
}

SearchResult unscored_search_hit(const SearchQuery& query, const std::filesystem::path& note_path,
                                 const vault::NoteParts& note, const vault::NoteMetadata& metadata) {
  NoteTexts texts = note_texts(query, note_path, note, metadata);
  // The query's terms still reach the snippet builder here, though the score is fixed at 0.
  return build_search_snippet(query.terms, note_path, note, texts.body, std::move(texts.title), 0,
                              vault::normalize_tags(metadata.tags));
}

std::optional<SearchResult> match_search_document(const SearchQuery& query, const std::filesystem::path& note_path,
                                                  std::string_view note_text) {
  const vault::NoteParts note = vault::read_note_parts(note_text);
  return match_search_document(query, note_path, note, vault::parse_note_metadata(note));
}

SearchResult unscored_search_hit(const SearchQuery& query, const std::filesystem::path& note_path,
                                 std::string_view note_text) {
  const vault::NoteParts note = vault::read_note_parts(note_text);
  return unscored_search_hit(query, note_path, note, vault::parse_note_metadata(note));
}

}  // namespace brelto::search
