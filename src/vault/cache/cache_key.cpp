#include "vault/cache/cache_key.hpp"

#include "paths/path_key.hpp"
#include "vault/entries/unicode_case.hpp"

namespace brelto::vault_cache {

std::string note_key(std::string_view relative_path) {
  return vault::unicode_lowercase(vault::normalize_relative_path(relative_path));
}

std::string cache_entry_key(std::string_view note_path, const std::filesystem::path& vault) {
  auto relative = vault::vault_relative_path(vault, std::filesystem::path(note_path));
  return note_key(relative ? *relative : vault::normalize_path_key(note_path));
}

}  // namespace brelto::vault_cache
