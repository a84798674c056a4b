#include "vault/cache/cache_write.hpp"

#include <string_view>
#include <system_error>
#include <unordered_set>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "paths/name_case.hpp"
#include "paths/path_forms.hpp"
#include "vault/cache/cache_bytes.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault/cache/cache_log.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/cache_root.hpp"
#include "vault/cache/vault_cache_path.hpp"
#include "vault/cache/write_lock.hpp"
#include "vault/scan/vault_scan.hpp"

namespace brelto::vault::cache {

namespace {

namespace fs = std::filesystem;

std::string display(const fs::path& path) { return paths::path_to_text(path); }

void drop_repeated_keys(std::vector<vault::VaultEntry>& entries, const fs::path& vault) {
  const paths::NameCase name_case = paths::folder_name_case(vault);
  std::unordered_set<std::string> seen;
  seen.reserve(entries.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!seen.insert(cache_entry_key(entries[i].path, vault, name_case)).second) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}


// True when the file is as the caller expects it: absent when nothing is
// expected, else present with exactly the expected fingerprint.
bool matches_expectation(const std::optional<CacheBytes>& current, const std::optional<CacheFingerprint>& expected) {
  if (!current) return !expected;
  return expected && *expected == cache_fingerprint(current->view());
}

// Steps under the lock: compare, serialise, write the temporary file and
// rename it over the cache file. Logs its own outcome.
void replace_locked(const fs::path& cache_file, const VaultCache& record,
                    const std::optional<CacheFingerprint>& expected) {
  auto current = read_cache_file(cache_file);
  if (!current) {
    log::warn(cache_log_target, "{}", current.error());
    return;
  }
  if (!matches_expectation(*current, expected)) {
    log::info(cache_log_target, "Skipped replacing cache {} because another scan refreshed it first",
              display(cache_file));
    return;
  }
  if (auto made = ensure_cache_parent_dir(cache_file); !made) {
    log::warn(cache_log_target, "{}", made.error());
    return;
  }
  const std::string bytes = serialize_vault_cache(record);
  // The reader refuses text that is not UTF-8; a file it would refuse must
  // not replace one it accepts.
  if (!is_valid_utf8(bytes)) {
    log::warn(cache_log_target, "{}", serialize_cache_error(cache_file, "a text is not valid UTF-8"));
    return;
  }
  auto replaced = replace_file(cache_file, bytes, created_through_umask(std::filesystem::perms(0644)));
  if (replaced) return;
  const FileError& error = replaced.error();
  const std::string cause = errno_text(error.code.value());
  switch (error.step) {
    case FileStep::Open:
      log::warn(cache_log_target, "{}", temp_cache_file_error(error.file, cause));
      break;
    case FileStep::Write:
    case FileStep::Sync:
      log::warn(cache_log_target, "Failed to flush temp cache file {}: {}", display(error.file), cause);
      break;
    case FileStep::SyncFolder:
      // In place already; only its flush to disk is in doubt.
      break;
    case FileStep::Target:
    case FileStep::BeforeRename:
    case FileStep::Rename:
      log::warn(cache_log_target, "Failed to replace cache {}: {}", display(cache_file), cause);
      break;
  }
}

}  // namespace

std::string serialize_vault_cache(const VaultCache& cache) { return json::write_compact(cache); }

std::string serialize_cache_error(const fs::path& cache_file, std::string_view cause) {
  return fmt::format("Failed to serialize cache {}: {}", display(cache_file), cause);
}

std::string temp_cache_file_error(const fs::path& temp_file, std::string_view cause) {
  return fmt::format("Failed to create temp cache file {}: {}", display(temp_file), cause);
}

std::vector<vault::VaultEntry> write_vault_cache(const fs::path& vault, std::vector<vault::VaultEntry> entries,
                                                 StampMap stamps, std::optional<CacheFingerprint> expected) {
  drop_repeated_keys(entries, vault);
  vault::sort_scanned_entries(entries);

  // The record borrows the entries and gives them back at the end.
  VaultCache record;
  record.version = current_cache_version;
  record.vault_path = paths::path_to_text(vault);
  record.entries = std::move(entries);
  record.stamps = std::move(stamps);

  const fs::path cache_file = vault_cache_path(vault);
  {
    LockAttempt attempt = lock_cache_for_write(cache_file);
    switch (attempt.kind) {
      case LockAttempt::Kind::Busy:
        log::info(cache_log_target, "Skipped replacing cache {} because another writer is active",
                  display(cache_file));
        break;
      case LockAttempt::Kind::Failed:
        log::warn(cache_log_target, "{}", attempt.message);
        break;
      case LockAttempt::Kind::Acquired:
        replace_locked(cache_file, record, expected);
        break;
    }
  }  // the lock is released here, after the rename
  return std::move(record.entries);
}

}  // namespace brelto::vault::cache
