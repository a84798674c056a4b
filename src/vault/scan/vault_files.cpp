/*
 * Lists a vault's non-note files: after the folder check, a link-following walk hands each file to
 * a kind filter, admitted files get their entries read, and the result is sorted by lower-cased
 * path. Unreadable files are logged and skipped, never failing the listing.
 */
#include "vault/scan/vault_files.hpp"

#include <algorithm>
#include <numeric>
#include <string>
#include <system_error>

#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "text/unicode.hpp"
#include "vault/entries/file_entry.hpp"
#include "vault/entries/file_kind.hpp"
#include "vault/scan/scan_log.hpp"
#include "vault/scan/vault_walk.hpp"

namespace brelto::vault {
namespace {

// Maps a file kind to its visibility flag; any other kind, Markdown notes included, is refused.
bool admitted(std::string_view kind, const VaultFileVisibility& visibility) {
  if (kind == file_kind::pdf) return visibility.pdf;
  if (kind == file_kind::image) return visibility.image;
  if (kind == file_kind::text || kind == file_kind::binary) return visibility.other;
  return false;
}

}  // namespace

Result<std::vector<VaultEntry>> collect_vault_files(const std::filesystem::path& vault,
                                                    const VaultFileVisibility& visibility) {
  std::error_code error;
  if (!std::filesystem::is_directory(vault, error)) {
    return fail("Vault path does not exist or is not a directory: " + paths::path_to_text(vault));
  }
  std::vector<VaultEntry> entries;
  // With every flag off no kind could pass, so the walk is skipped and an empty list returned.
  if (!visibility.pdf && !visibility.image && !visibility.other) return entries;

  walk_vault_files(vault, WalkLinks::follow, [&](const std::filesystem::path& file) {
    if (!admitted(file_kind_for_path(file), visibility)) return;
    auto entry = read_file_entry(file);
    // A failed read drops only this file with a warning; the walk goes on.
    if (!entry) {
      log::warn(scan_log_target, "Skipping file: {}", entry.error());
      return;
    }
    entries.push_back(std::move(*entry));
  });
  sort_vault_files(entries);
  return entries;
}

void sort_vault_files(std::vector<VaultEntry>& entries) {
  // Each path is lower-cased once, not on every comparison.
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) keys.push_back(text::unicode_lowercase(entry.path));
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (const int by_key = keys[a].compare(keys[b]); by_key != 0) return by_key < 0;
    // Equal lower-cased keys fall back to the stored bytes, e.g. "A.pdf" before "a.pdf".
    return entries[a].path < entries[b].path;
  });
  std::vector<VaultEntry> sorted;
  sorted.reserve(entries.size());
  // Each entry is moved once into its sorted place.
  for (const std::size_t index : order) sorted.push_back(std::move(entries[index]));
  entries = std::move(sorted);
}

}  // namespace brelto::vault
