/*
 * Picks the full entry builder for one vault path: a path without metadata fails, a non-folder
 * with the `.md` extension goes to the Markdown builder, and anything else goes to the file
 * builder.
 */
#include "vault/entries/note_entry.hpp"

#include <system_error>

#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "vault/entries/file_entry.hpp"
#include "vault/entries/markdown_entry.hpp"

namespace brelto::vault {

Result<VaultEntry> read_vault_entry(const std::filesystem::path& path) {
  std::error_code error;
  // With the error code, a failed status reads as unknown rather than throwing, and `exists` is
  // false for it, so any status failure is reported as a missing file.
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return fail("File does not exist: " + paths::path_to_text(path));
  if (!std::filesystem::is_directory(status) && paths::has_md_extension(path)) return parse_markdown_entry(path);
  return read_file_entry(path);
}

}  // namespace brelto::vault
