// The write audit's day file reader: lines from the last up, each one JSON
// entry. The first byte sets the limit; the rest is the file's text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "support/fuzz_support.hpp"
#include "vault_doctor/audit_entry_record.hpp"
#include "vault_doctor/audit_tail.hpp"

namespace json = brelto::json;
namespace vault_doctor = brelto::vault_doctor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  if (size == 0) return 0;
  const std::size_t limit = vault_doctor::effective_audit_limit(data[0] % 8 == 0 ? 500 : data[0] % 8);
  const std::string_view text = brelto::fuzz::as_text(data + 1, size - 1);

  std::vector<vault_doctor::AuditEntry> entries;
  const bool full = vault_doctor::append_audit_day_entries(text, "/doctor/audit/2024-01-01.jsonl", limit, entries);
  BRELTO_FUZZ_CHECK(entries.size() <= limit);
  BRELTO_FUZZ_CHECK(!full || entries.size() == limit);
  BRELTO_FUZZ_CHECK(entries.size() <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);

  for (const auto& entry : entries) {
    const std::string line = json::write_compact(entry);
    BRELTO_FUZZ_CHECK(line.find('\n') == std::string::npos);
    auto again = json::read<vault_doctor::AuditEntry>(line);
    BRELTO_FUZZ_CHECK(again.has_value() && *again == entry);
  }
  return 0;
}
