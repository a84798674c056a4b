/*
 * Derives titles and file names. derive_note_title tries the body's first-level heading, then the
 * frontmatter title, then the file stem. title_from_file_stem and title_to_filename_stem convert
 * between names and titles in opposite directions, and both work on decoded UTF-8 characters.
 */
#include "vault/parsing/note_titles.hpp"

#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault/parsing/inline_markdown.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"

namespace brelto::vault {

std::string_view strip_md_suffix(std::string_view file_name) {
  // The match is case-sensitive, so "Note.MD" keeps its suffix.
  if (file_name.ends_with(".md")) file_name.remove_suffix(3);
  return file_name;
}

std::string derive_note_title(const std::optional<std::string>& frontmatter_title, const NoteParts& note,
                              std::string_view file_name) {
  // A heading wins over a non-empty frontmatter title.
  if (auto heading = first_h1_heading(note)) return std::move(*heading);
  return title_without_heading(frontmatter_title, file_name);
}

std::string derive_note_title(const std::optional<std::string>& frontmatter_title, std::string_view text,
                              std::string_view file_name) {
  // This splits the text and reads its YAML again; callers already holding NoteParts should use
  // the other overload.
  return derive_note_title(frontmatter_title, read_note_parts(text), file_name);
}

std::string title_without_heading(const std::optional<std::string>& frontmatter_title, std::string_view file_name) {
  if (frontmatter_title && !frontmatter_title->empty()) return *frontmatter_title;
  return title_from_file_stem(strip_md_suffix(file_name));
}

std::optional<std::string> first_h1_heading(std::string_view text) { return first_h1_heading(read_note_parts(text)); }

std::optional<std::string> first_h1_heading(const NoteParts& note) {
  const std::string_view body = note.body;
  std::size_t at = 0;
  // Only the first non-empty line is examined: "## A", "#A" or a paragraph before the heading all
  // give none.
  while (at <= body.size()) {
    const auto lf = body.find('\n', at);
    std::string_view line = body.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim_white_space(line);
    if (!line.empty()) {
      if (!line.starts_with("# ")) return std::nullopt;
      const std::string_view rest = text::trim_white_space(line.substr(2));
      if (rest.empty()) return std::nullopt;
      // Removing inline Markdown can leave only white space, which also gives none.
      const std::string stripped = strip_inline_markdown(rest);
      const std::string_view heading = text::trim_white_space(stripped);
      if (heading.empty()) return std::nullopt;
      return std::string(heading);
    }
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return std::nullopt;
}

std::string title_from_file_stem(std::string_view stem) {
  std::string title;
  std::size_t at = 0;
  while (at < stem.size()) {
    // "my_first-note" gives "My First Note", and "a__b" gives "A B" because empty words are
    // skipped.
    const auto separator = stem.find_first_of("_-", at);
    const std::string_view word =
        stem.substr(at, separator == std::string_view::npos ? std::string_view::npos : separator - at);
    if (!word.empty()) {
      if (!title.empty()) title += ' ';
      std::size_t first_length = 0;
      // The length of the first code point is measured, so upper-casing covers a whole multibyte
      // character, not just its first byte.
      text::decode_utf8_at(word, 0, first_length);
      title += text::unicode_uppercase(word.substr(0, first_length));
      title += word.substr(first_length);
    }
    if (separator == std::string_view::npos) break;
    at = separator + 1;
  }
  return title;
}

std::string title_of_note_text(std::string_view text, std::string_view file_name) {
  const NoteParts note = read_note_parts(text);
  // The full metadata is parsed, though only its title is used.
  return derive_note_title(parse_note_metadata(note).title, note, file_name);
}

std::string title_to_filename_stem(std::string_view title) {
  const std::string lower = text::unicode_lowercase(title);
  std::string stem;
  stem.reserve(lower.size());
  bool pending_separator = false;
  for (std::size_t i = 0; i < lower.size();) {
    std::size_t length = 0;
    const char32_t c = text::decode_utf8_at(lower, i, length);
    if (text::is_alphanumeric(c)) {
      // A separator is emitted only between alphanumeric runs, so "Hello, World!" gives
      // "hello_world", with no leading or trailing "_".
      if (pending_separator && !stem.empty()) stem += '_';
      pending_separator = false;
      stem.append(lower, i, length);
    } else {
      pending_separator = true;
    }
    i += length;
  }
  // A title with no alphanumerics, such as "!!!", gives "untitled".
  return stem.empty() ? std::string("untitled") : stem;
}

}  // namespace brelto::vault
