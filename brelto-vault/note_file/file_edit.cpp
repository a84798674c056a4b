/*
 * Applies one frontmatter key change to a Markdown note on disk. Both public entry points lead
 * into one helper. It checks that the path is an existing Markdown note, reads it as UTF-8,
 * rewrites the key in memory, and writes the result back atomically only when the bytes differ.
 * Deleting a key is the same edit with an empty value.
 */
#include "note_file/file_edit.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/text.hpp"
#include "frontmatter/edit.hpp"
#include "note_file/note_read.hpp"
#include "note_file/note_write.hpp"

namespace brelto::note_file {
namespace {

// An empty optional means remove the key. Each step returns at the first failure and the write
// comes last, so any error before it leaves the file untouched.
Result<std::string> edit_in_file(const std::filesystem::path& path, std::string_view key,
                                 const std::optional<frontmatter::FrontmatterValue>& value) {
  if (auto required = require_markdown_note(path); !required) return fail(required.error());
  auto bytes = read_utf8_file(path);
  if (!bytes) return bytes;
  auto edited = frontmatter::edit_frontmatter_key(*bytes, key, value);
  if (!edited) return edited;
  // Unchanged text skips the write entirely, so setting a key to the value it already holds leaves
  // the file alone.
  if (*edited == *bytes) return edited;
  auto written = write_note_atomically(path, *edited);
  if (!written) return fail("Failed to write " + path.string() + ": " + written.error().message());
  return edited;
}

}  // namespace

bool is_markdown_note_path(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 rejects names like `.md`, which have no stem. So `notes.MD` passes, while
  // `.md` and `README` fail.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  return equals_ascii_case_insensitive(extension, "md") || equals_ascii_case_insensitive(extension, "markdown");
}

Status require_markdown_note(const std::filesystem::path& path) {
  struct stat st {};
  // A path with an embedded NUL is reported as missing, since `c_str()` would cut it short.
  // Existence is checked before the extension, so a missing `.txt` file reports "does not exist".
  if (path.native().find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) {
    return fail("File does not exist: " + path.string());
  }
  if (!is_markdown_note_path(path)) return fail("Frontmatter can only be updated on Markdown notes: " + path.string());
  return {};
}

Result<std::string> set_frontmatter_in_file(const std::filesystem::path& path, std::string_view key,
                                            const frontmatter::FrontmatterValue& value) {
  return edit_in_file(path, key, value);
}

Result<std::string> delete_frontmatter_key_in_file(const std::filesystem::path& path, std::string_view key) {
  return edit_in_file(path, key, std::nullopt);
}

}  // namespace brelto::note_file
