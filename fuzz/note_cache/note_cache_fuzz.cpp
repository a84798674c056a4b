// The note cache reader. A cache that reads must serialise to bytes that
// read back to the same record, and that serialisation must be stable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/fuzz_support.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/cache_write.hpp"

namespace vault = brelto::vault;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string_view bytes = brelto::fuzz::as_text(data, size);
  (void)vault::cache::cache_fingerprint(bytes);
  auto cache = vault::cache::parse_vault_cache(bytes);
  if (!cache) {
    BRELTO_FUZZ_CHECK(!cache.error().empty());
    return 0;
  }
  (void)vault::cache::vault_cache_is_stale(*cache, "/vault");

  const std::string written = vault::cache::serialize_vault_cache(*cache);
  auto again = vault::cache::parse_vault_cache(written);
  BRELTO_FUZZ_CHECK(again.has_value());
  BRELTO_FUZZ_CHECK(*again == *cache);
  BRELTO_FUZZ_CHECK(vault::cache::serialize_vault_cache(*again) == written);
  return 0;
}
