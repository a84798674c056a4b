#include "vault/entries/markdown_entry.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "frontmatter/split.hpp"
#include "note_file/note_read.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault/entries/entry_metadata.hpp"
#include "vault/entries/file_prefix.hpp"
#include "vault/entries/note_snippet.hpp"
#include "vault/entries/outgoing_links.hpp"
#include "vault/parsing/note_dates.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"
#include "vault/parsing/note_titles.hpp"
#include "vault/parsing/word_count.hpp"

namespace brelto::vault {
namespace {

enum class Depth { light, full };

std::string read_error(const std::filesystem::path& path, std::string_view cause) {
  return "Failed to read " + paths::path_to_text(path) + ": " + std::string(cause);
}

// The entry of a note from its parts (of the whole note, or of the light
// builder's prefix). The light entry leaves the costly fields empty.
VaultEntry build_entry(const std::filesystem::path& path, const NoteParts& note, Depth depth,
                       const note_file::FileTimes& times) {
  VaultEntry entry;
  entry.path = paths::path_to_text(path);
  entry.filename = paths::path_file_name(path).value_or(std::string{});

  const NoteDates dates = note_dates(note);
  NoteMetadata metadata =
      parse_note_metadata(note, depth == Depth::full ? MetadataParts::all : MetadataParts::known_fields);

  // The heading found here is the title derive_note_title would give.
  if (auto heading = first_h1_heading(note)) {
    entry.title = std::move(*heading);
    entry.has_h1 = true;
  } else {
    entry.title = title_without_heading(metadata.title, entry.filename);
  }
  if (depth == Depth::full) {
    entry.snippet = note_snippet(note);
    entry.word_count = count_note_words(note);
    entry.outgoing_links = outgoing_links(note_content(note));
  }

  entry.modified_at = dates.modified ? dates.modified : note_file::unix_seconds(times.modified);
  entry.created_at = dates.created ? dates.created : note_file::unix_seconds(times.created);
  entry.file_size = times.size;

  entry = apply_note_metadata(std::move(entry), metadata);
  if (depth == Depth::full) {
    entry.relationships = std::move(metadata.relationships);
    entry.properties = std::move(metadata.properties);
  }
  return entry;
}

// Whether a prefix of exactly the read limit ends before the note shows
// what the light entry needs: inside the frontmatter, or before the first
// non-empty body line.
bool prefix_falls_short(const NoteParts& prefix) {
  // Opened, not closed within the prefix.
  if (std::holds_alternative<frontmatter::frontmatter_split::Unclosed>(prefix.split)) return true;
  // The body after a closed block, or the whole prefix.
  return text::trim_white_space(prefix.body).empty();
}

}  // namespace

Result<VaultEntry> parse_markdown_entry(const std::filesystem::path& path) {
  if (auto special = refuse_special_file(path); !special) return fail(read_error(path, special.error()));
  auto text = note_file::read_utf8_file(path);
  if (!text) return fail(text.error());
  const NoteParts note = read_note_parts(*text);
  auto times = note_file::file_times(path);
  if (!times) return fail(times.error());
  return build_entry(path, note, Depth::full, *times);
}

Result<VaultEntry> read_markdown_entry(const std::filesystem::path& path) {
  // One open and one stat; the prefix is the whole of a typical note.
  auto file = open_regular_file(path);
  if (!file) return fail(read_error(path, file.error()));
  std::string bytes;
  if (auto read = read_more(*file, bytes, light_entry_read_limit); !read) return fail(read_error(path, read.error()));
  const bool whole = bytes.size() < light_entry_read_limit;
  if (is_valid_utf8(bytes)) {
    const NoteParts note = read_note_parts(bytes);
    if (whole || !prefix_falls_short(note)) return build_entry(path, note, Depth::light, file->times);
  } else {
    const std::string prefix = text::utf8_lossy(bytes);
    const NoteParts note = read_note_parts(prefix);
    if (whole || !prefix_falls_short(note)) return build_entry(path, note, Depth::light, file->times);
  }
  // The full entry, as parse_markdown_entry builds it, from the rest of the
  // same open file.
  if (auto read = read_more(*file, bytes, std::string::npos); !read) {
    return fail("Failed to read " + path.string() + ": " + read.error());
  }
  if (!is_valid_utf8(bytes)) return fail("Failed to read " + path.string() + ": stream did not contain valid UTF-8");
  return build_entry(path, read_note_parts(bytes), Depth::full, file->times);
}

}  // namespace brelto::vault
