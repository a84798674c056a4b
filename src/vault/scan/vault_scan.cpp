#include "vault/scan/vault_scan.hpp"

#include <algorithm>
#include <system_error>

#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "vault/entries/file_entry.hpp"
#include "vault/entries/file_kind.hpp"
#include "vault/entries/markdown_entry.hpp"
#include "vault/scan/rename_recovery.hpp"
#include "vault/scan/scan_log.hpp"
#include "vault/scan/vault_walk.hpp"

namespace brelto::vault {
namespace {


}  // namespace

Result<std::vector<VaultEntry>> scan_vault_entries(const std::filesystem::path& vault) {
  std::error_code error;
  const auto status = std::filesystem::status(vault, error);
  if (!std::filesystem::exists(status)) return fail("Vault path does not exist: " + paths::path_to_text(vault));
  if (!std::filesystem::is_directory(status)) return fail("Vault path is not a directory: " + paths::path_to_text(vault));

  if (auto recovered = recover_rename_transactions(vault); !recovered) {
    log::warn(scan_log_target, "Failed to recover pending rename transactions in {}: {}", paths::path_to_text(vault),
              recovered.error());
  }

  std::vector<VaultEntry> entries;
  walk_vault_files(vault, WalkLinks::follow, [&entries](const std::filesystem::path& file) {
    if (file_kind_for_path(file) != file_kind::markdown) return;
    auto entry = paths::has_md_extension(file) ? read_markdown_entry(file) : read_file_entry(file);
    if (!entry) {
      log::warn(scan_log_target, "Skipping file: {}", entry.error());
      return;
    }
    entries.push_back(std::move(*entry));
  });
  sort_scanned_entries(entries);
  return entries;
}

void sort_scanned_entries(std::vector<VaultEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const VaultEntry& a, const VaultEntry& b) {
    if (!a.modified_at) return false;
    return !b.modified_at || *a.modified_at > *b.modified_at;
  });
}

}  // namespace brelto::vault
