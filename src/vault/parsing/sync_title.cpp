/*
 * Reads a note, builds a title from its file stem and compares it with the existing `_title` by
 * turning that title back into a stem, with '-' and '_' counted as equal. Only when they differ,
 * or no title exists, is the key edited and the file rewritten.
 */
#include "vault/parsing/sync_title.hpp"

#include <algorithm>
#include <variant>

#include "frontmatter/edit.hpp"
#include "frontmatter/split.hpp"
#include "frontmatter/text_lines.hpp"
#include "note_file/note_read.hpp"
#include "note_file/note_write.hpp"
#include "paths/path_text.hpp"
#include "text/unicode.hpp"
#include "vault/parsing/frontmatter_lines.hpp"
#include "vault/parsing/note_titles.hpp"

namespace brelto::vault {
namespace {

std::string_view strip_all(std::string_view text, char mark) {
  while (!text.empty() && text.front() == mark) text.remove_prefix(1);
  while (!text.empty() && text.back() == mark) text.remove_suffix(1);
  return text;
}

// The first non-empty value of a `_title:` line of the block.
std::optional<std::string_view> current_title(std::string_view yaml) {
  for (const std::string_view line : frontmatter::detail::split_lines(yaml)) {
    const std::string_view start = text::trim_white_space_start(line);
    // The line must start with `_title:` after leading white space, so a quoted key is not seen; a
    // line with an empty value is skipped in favour of a later one.
    if (!start.starts_with("_title:")) continue;
    const std::string_view title =
        strip_all(strip_all(text::trim_white_space(start.substr(7)), '"'), '\'');
    if (!title.empty()) return title;
  }
  return std::nullopt;
}

std::string dashes_as_underscores(std::string text) {
  std::replace(text.begin(), text.end(), '-', '_');
  return text;
}

}  // namespace

Result<std::optional<std::string>> sync_title_frontmatter(const std::filesystem::path& path) {
  auto text = note_file::read_utf8_file(path);
  if (!text) return fail(text.error());

  // A path with no file name gives an empty stem and an empty title.
  const std::string file_stem(strip_md_suffix(paths::path_file_name(path).value_or("")));
  std::string new_title = title_from_file_stem(file_stem);

  const auto split = frontmatter::split_frontmatter(*text);
  if (const auto* found = std::get_if<frontmatter::frontmatter_split::Found>(&split)) {
    if (const auto current = current_title(found->yaml)) {
      // "My Note" gives "my_note", which matches the stem of "my-note.md", so nothing is written.
      // With "My-Note.md" the stem "My_Note" differs in case, so the title is rewritten.
      if (dashes_as_underscores(title_to_filename_stem(*current)) == dashes_as_underscores(file_stem)) {
        return std::optional<std::string>{};
      }
    }
  }

  auto edited = frontmatter::edit_frontmatter_key(*text, "_title", frontmatter::FrontmatterValue(new_title));
  if (!edited) return fail("Failed to update frontmatter: " + edited.error());
  // Identical bytes mean no write, but the new title is still returned below.
  if (*edited != *text) {
    if (auto written = note_file::write_note_atomically(path, *edited); !written) {
      return fail("Failed to write " + path.string() + ": " + written.error().message());
    }
  }
  return std::optional<std::string>{std::move(new_title)};
}

}  // namespace brelto::vault
