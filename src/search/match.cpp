#include "search/match.hpp"

#include "base/text.hpp"
#include "frontmatter/split.hpp"
#include "search/scoring.hpp"
#include "search/snippet.hpp"
#include "text/unicode.hpp"
#include "vault/parsing/note_titles.hpp"

namespace brelto::search {

namespace {

struct NoteTexts {
  std::string_view body;
  std::string title;
};

NoteTexts note_texts(const SearchQuery& query, const std::filesystem::path& note_path, std::string_view note_text) {
  NoteTexts texts;
  texts.body = query.exclude_frontmatter ? frontmatter::note_body(note_text).value_or(note_text) : note_text;
  // A file name that is not UTF-8 counts as empty for the title.
  const std::string file_name = note_path.filename().native();
  texts.title = vault::title_of_note_text(note_text, is_valid_utf8(file_name) ? file_name : std::string());
  return texts;
}

}  // namespace

std::optional<SearchResult> match_search_document(const SearchQuery& query, const std::filesystem::path& note_path,
                                                  std::string_view note_text) {
  NoteTexts texts = note_texts(query, note_path, note_text);
  const auto score = score_search_document(query.terms, text::unicode_lowercase(texts.title),
                                           text::unicode_lowercase(texts.body));
  if (!score) return std::nullopt;
  return build_search_snippet(query.terms, note_path, note_text, texts.body, std::move(texts.title), *score);
}

SearchResult unscored_search_hit(const SearchQuery& query, const std::filesystem::path& note_path,
                                 std::string_view note_text) {
  NoteTexts texts = note_texts(query, note_path, note_text);
  return build_search_snippet(query.terms, note_path, note_text, texts.body, std::move(texts.title), 0);
}

}  // namespace brelto::search
