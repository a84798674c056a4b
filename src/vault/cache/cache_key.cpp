#include "vault/cache/cache_key.hpp"

#include "paths/path_key.hpp"
#include "text/unicode.hpp"

namespace brelto::vault_cache {

std::string note_key(std::string_view relative_path, vault::NameCase name_case) {
  std::string relative = vault::normalize_relative_path(relative_path);
  if (name_case == vault::NameCase::exact) return relative;
  return text::unicode_lowercase(relative);
}

std::string note_key(std::string_view relative_path) { return note_key(relative_path, vault::NameCase::folded); }

std::string cache_entry_key(std::string_view note_path, const std::filesystem::path& vault,
                            vault::NameCase name_case) {
  auto relative = vault::vault_relative_path(vault, std::filesystem::path(note_path));
  return note_key(relative ? *relative : vault::normalize_path_key(note_path), name_case);
}

}  // namespace brelto::vault_cache
