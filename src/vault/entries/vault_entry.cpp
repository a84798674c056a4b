/*
 * Moves VaultEntry values to and from JSON through the record codec, for single entries and for
 * arrays of them.
 */
#include "vault/entries/vault_entry.hpp"
#include "json/record.hpp"

namespace brelto::vault {

void write_vault_entry_json(std::string& out, const VaultEntry& entry) { out += json::write_compact(entry); }

void write_vault_entries_json(std::string& out, std::span<const VaultEntry> entries) {
  out += '[';
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) out += ',';
    // `first` is cleared after its test, so a comma comes before every entry except the first.
    first = false;
    write_vault_entry_json(out, entry);
  }
  out += ']';
}

Result<VaultEntry> parse_vault_entry_json(std::string_view text) { return json::read<VaultEntry>(text); }

Result<std::vector<VaultEntry>> parse_vault_entries_json(std::string_view text) {
  return json::read<std::vector<VaultEntry>>(text);
}

}  // namespace brelto::vault
