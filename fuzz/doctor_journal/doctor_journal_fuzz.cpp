// The repair journal's entry reader. An entry that reads must encode to
// text that reads back to the same entry; its spans must describe without
// trouble whatever numbers the file holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/fuzz_support.hpp"
#include "vault_doctor/journal.hpp"
#include "vault_doctor/runaway.hpp"

namespace vault_doctor = brelto::vault_doctor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string_view text = brelto::fuzz::as_text(data, size);
  auto entry = vault_doctor::parse_journal_entry(text);
  if (!entry) {
    BRELTO_FUZZ_CHECK(!entry.error().empty());
    return 0;
  }
  (void)vault_doctor::describe_repair_plan(entry->spans);

  const std::string encoded = vault_doctor::encode_journal_entry(*entry);
  auto again = vault_doctor::parse_journal_entry(encoded);
  BRELTO_FUZZ_CHECK(again.has_value());
  BRELTO_FUZZ_CHECK(*again == *entry);
  BRELTO_FUZZ_CHECK(vault_doctor::encode_journal_entry(*again) == encoded);
  return 0;
}
