// The two sync files a user or another device may have written: a vault's
// .brelto-sync/config.json and the per-user sync-secrets.json. The first
// byte picks the file; the rest is its text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "support/fuzz_support.hpp"
#include "sync/sync_config.hpp"
#include "sync/sync_secrets.hpp"

namespace json = brelto::json;

namespace {

// What reads writes back, in both forms, and reads to the same record.
template <class T>
void check_round_trip(std::string_view text) {
  auto record = json::read<T>(text);
  if (!record) return;
  const std::string compact = json::write_compact(*record);
  const std::string pretty = json::write_pretty(*record);
  auto again = json::read<T>(pretty);
  BRELTO_FUZZ_CHECK(again.has_value() && json::write_compact(*again) == compact);
  auto from_compact = json::read<T>(compact);
  BRELTO_FUZZ_CHECK(from_compact.has_value() && json::write_pretty(*from_compact) == pretty);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  if (size == 0) return 0;
  const std::string_view text = brelto::fuzz::as_text(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    check_round_trip<brelto::sync::SyncConfigDto>(text);
  } else {
    check_round_trip<brelto::sync::SyncSecrets>(text);
    // The stored form is exactly what the writer makes of the record.
    if (auto secrets = json::read<brelto::sync::SyncSecrets>(text)) {
      BRELTO_FUZZ_CHECK(brelto::sync::sync_secrets_text(*secrets) == json::write_pretty(*secrets));
    }
  }
  return 0;
}
