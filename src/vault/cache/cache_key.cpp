/*
 * Builds note keys: the path is normalized to vault-relative form, then lower-cased unless the
 * vault's case rule is exact.
 */
#include "vault/cache/cache_key.hpp"

#include "paths/path_key.hpp"
#include "text/unicode.hpp"

namespace brelto::vault::cache {

std::string note_key(std::string_view relative_path, paths::NameCase name_case) {
  std::string relative = paths::normalize_relative_path(relative_path);
  if (name_case == paths::NameCase::exact) return relative;
  return text::unicode_lowercase(relative);
}

std::string note_key(std::string_view relative_path) { return note_key(relative_path, paths::NameCase::folded); }

std::string cache_entry_key(std::string_view note_path, const std::filesystem::path& vault,
                            paths::NameCase name_case) {
  auto relative = paths::vault_relative_path(vault, std::filesystem::path(note_path));
  // A path outside the vault falls back to its whole normalized key, still folded by name_case, so
  // the call never fails.
  return note_key(relative ? *relative : paths::normalize_path_key(note_path), name_case);
}

}  // namespace brelto::vault::cache
