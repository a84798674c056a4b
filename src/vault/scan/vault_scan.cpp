#include "vault/scan/vault_scan.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "base/parallel.hpp"
#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "renames/rename_recovery.hpp"
#include "vault/entries/file_entry.hpp"
#include "vault/entries/file_kind.hpp"
#include "vault/entries/markdown_entry.hpp"
#include "vault/scan/scan_log.hpp"
#include "vault/scan/vault_walk.hpp"

namespace brelto::vault {
namespace {

// Notes per piece of the parallel build: enough to outweigh handing a piece
// out, few enough that a folder of large notes does not hold up one thread.
constexpr std::size_t entry_grain = 32;

}  // namespace

void settle_interrupted_renames(const std::filesystem::path& vault) {
  if (auto recovered = renames::recover_rename_transactions_unless_busy(vault); !recovered) {
    log::warn(scan_log_target, "Failed to recover pending rename transactions in {}: {}", paths::path_to_text(vault),
              recovered.error());
  }
}

Result<std::vector<VaultEntry>> scan_vault_entries(const std::filesystem::path& vault) {
  std::error_code error;
  const auto status = std::filesystem::status(vault, error);
  if (!std::filesystem::exists(status)) return fail("Vault path does not exist: " + paths::path_to_text(vault));
  if (!std::filesystem::is_directory(status)) return fail("Vault path is not a directory: " + paths::path_to_text(vault));

  // A rename at work in the vault settles its own records: the scan does
  // not wait for it.
  settle_interrupted_renames(vault);

  // The walk first, then the entries built on every core: each note is
  // opened once and nothing is kept of it but its entry. A slot's entry is
  // kept, left out (not a note), or replaced by a failure for the log,
  // which then follows walk order.
  std::vector<std::string> files = vault_file_paths(vault, WalkLinks::follow);
  std::vector<VaultEntry> entries(files.size());
  enum class Slot : unsigned char { kept, not_a_note, failed };
  std::vector<Slot> slots(files.size(), Slot::kept);
  std::vector<std::string> failures(files.size());
  parallel_for(files.size(), entry_grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::filesystem::path file(std::move(files[i]));
      if (file_kind_for_path(file) != file_kind::markdown) {
        slots[i] = Slot::not_a_note;
        continue;
      }
      auto entry = paths::has_md_extension(file) ? read_markdown_entry(file) : read_file_entry(file);
      if (entry) {
        entries[i] = std::move(*entry);
      } else {
        slots[i] = Slot::failed;
        failures[i] = std::move(entry.error());
      }
    }
  });
  files = {};

  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (slots[i] == Slot::failed) log::warn(scan_log_target, "Skipping file: {}", failures[i]);
    if (slots[i] != Slot::kept) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
  sort_scanned_entries(entries);
  return entries;
}

void sort_scanned_entries(std::vector<VaultEntry>& entries) {
  // The order is found on small keys and then applied with one move per
  // entry, instead of moving whole entries at every step of the sort.
  struct Key {
    std::optional<std::uint64_t> modified;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) keys.push_back(Key{entries[i].modified_at, i});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (!a.modified) return false;
    return !b.modified || *a.modified > *b.modified;
  });
  // Slot i takes the entry that was at keys[i].index: each cycle of that
  // permutation is followed once.
  std::vector<bool> placed(entries.size(), false);
  for (std::size_t start = 0; start < entries.size(); ++start) {
    if (placed[start] || keys[start].index == start) continue;
    VaultEntry held = std::move(entries[start]);
    std::size_t slot = start;
    while (keys[slot].index != start) {
      entries[slot] = std::move(entries[keys[slot].index]);
      placed[slot] = true;
      slot = keys[slot].index;
    }
    entries[slot] = std::move(held);
    placed[slot] = true;
  }
}

}  // namespace brelto::vault
