#include "vault/cache/vault_cache_path.hpp"

#include <fmt/core.h>

#include "base/siphash.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_key.hpp"
#include "vault/cache/cache_root.hpp"

namespace brelto::vault::cache {

std::string vault_cache_hash(const std::filesystem::path& vault) {
  // The 0xFF terminator is part of how the names have always been made:
  // dropping it would orphan every cache file already on disk.
  SipHasher13 hasher;
  hasher.update(paths::normalize_path_key(paths::path_to_text(vault)));
  hasher.update(std::string_view("\xff", 1));
  return fmt::format("{:x}", hasher.finish());
}

std::filesystem::path vault_cache_path(const std::filesystem::path& vault) {
  return cache_root_dir() / (vault_cache_hash(vault) + ".json");
}

}  // namespace brelto::vault::cache
