#include "vault/entries/file_entry.hpp"

#include <optional>
#include <string>

#include "note_file/note_read.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "vault/entries/file_kind.hpp"
#include "vault/entries/file_prefix.hpp"
#include "vault/parsing/yaml_reader.hpp"

namespace brelto::vault {
namespace {

// The text under the top-level key `name` of a YAML file; none when the file
// cannot be read, is not UTF-8 or YAML, is not a mapping or lacks the text.
std::optional<std::string> yaml_name(const std::filesystem::path& path) {
  if (!refuse_special_file(path)) return std::nullopt;
  auto text = note_file::read_utf8_file(path);
  if (!text) return std::nullopt;
  auto document = read_yaml_document(*text);
  if (!document) return std::nullopt;
  const YamlValue* name = document->find("name");
  if (name == nullptr || name->kind() != YamlValue::Kind::text) return std::nullopt;
  return name->as_text();
}

}  // namespace

Result<VaultEntry> read_file_entry(const std::filesystem::path& path) {
  VaultEntry entry;
  entry.filename = paths::path_file_name(path).value_or(std::string{});
  auto times = note_file::file_times(path);
  if (!times) return fail(times.error());
  entry.file_kind = file_kind_for_path(path);
  entry.title = entry.filename;
  if (const auto extension = paths::file_name_extension(entry.filename); extension == "yaml" || extension == "yml") {
    if (auto name = yaml_name(path)) entry.title = std::move(*name);
  }
  entry.path = paths::path_to_text(path);
  entry.modified_at = note_file::unix_seconds(times->modified);
  entry.created_at = note_file::unix_seconds(times->created);
  entry.file_size = times->size;
  return entry;
}

}  // namespace brelto::vault
