#include "vault/cache/fd_write.hpp"
#include "vault/cache/cache_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "base/text.hpp"
#include "log/log.hpp"
#include "paths/name_case.hpp"
#include "paths/path_forms.hpp"
#include "vault/cache/cache_bytes.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault/cache/cache_log.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/cache_root.hpp"
#include "vault/cache/remove_logged.hpp"
#include "vault/cache/vault_cache_path.hpp"
#include "vault/cache/write_lock.hpp"
#include "vault/scan/vault_scan.hpp"

namespace brelto::vault_cache {

namespace {

namespace fs = std::filesystem;

std::string display(const fs::path& path) { return vault::path_to_text(path); }

std::string error_text(int code) { return std::error_code(code, std::system_category()).message(); }

void drop_repeated_keys(std::vector<vault::VaultEntry>& entries, const fs::path& vault) {
  const vault::NameCase name_case = vault::folder_name_case(vault);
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
  const fs::path temp = cache_temp_path(cache_file);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    log::warn(cache_log_target, "{}", temp_cache_file_error(temp, error_text(errno)));
    return;
  }
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    remove_file_logged(temp, "temp cache file");
    log::warn(cache_log_target, "Failed to flush temp cache file {}: {}", display(temp), error_text(code));
    return;
  }
  ::close(fd);
  if (::rename(temp.c_str(), cache_file.c_str()) != 0) {
    const int code = errno;
    remove_file_logged(temp, "temp cache file");
    log::warn(cache_log_target, "Failed to replace cache {}: {}", display(cache_file), error_text(code));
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
  record.vault_path = vault::path_to_text(vault);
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

}  // namespace brelto::vault_cache
