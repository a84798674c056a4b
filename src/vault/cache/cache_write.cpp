#include "vault/cache/cache_write.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <variant>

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
#include "vault/cache/held_cache.hpp"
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


// Whether the file is as the caller expects it: absent when nothing is
// expected; else present and, by what the caller kept of it, the same file:
// the identity of the file it holds (no byte read), or the fingerprint of
// the bytes it read. Nothing when it could not be looked at (logged).
std::optional<bool> matches_expectation(const fs::path& cache_file, const CacheExpectation& expected) {
  if (const auto* identity = std::get_if<FileIdentity>(&expected)) {
    auto now = file_identity(cache_file);
    if (!now && now.error() != std::errc::no_such_file_or_directory) {
      log::warn(cache_log_target, "Failed to read cache {}: {}", display(cache_file), now.error().message());
      return std::nullopt;
    }
    return now && *now == *identity;
  }
  if (std::holds_alternative<std::monostate>(expected)) {
    auto now = file_identity(cache_file);
    if (!now && now.error() == std::errc::no_such_file_or_directory) return true;
    // Something stands there (rarely): whether it is a cache file that can
    // be read decides what is logged.
  }
  auto current = read_cache_file(cache_file);
  if (!current) {
    log::warn(cache_log_target, "{}", current.error());
    return std::nullopt;
  }
  if (!*current) return std::holds_alternative<std::monostate>(expected);
  const auto* fingerprint = std::get_if<CacheFingerprint>(&expected);
  return fingerprint && *fingerprint == cache_fingerprint((*current)->view());
}

// Pieces are gathered to about this size before they go to the file.
constexpr std::size_t kPieceBytes = 1 << 20;

// The compact form of the record (serialize_vault_cache's bytes), written
// to the sink in pieces: each piece ends at a value's end, so a UTF-8
// sequence never straddles two, and each is checked before it is written.
// False, with nothing more written, at the first piece that is not UTF-8.
bool stream_vault_cache(const VaultCache& record, FileSink& sink) {
  std::string piece;
  piece.reserve(kPieceBytes + 4096);
  auto put = [&](bool last) {
    if (!last && piece.size() < kPieceBytes) return true;
    if (!is_valid_utf8(piece)) return false;
    sink.write(piece);
    piece.clear();
    return true;
  };
  piece += "{\"version\":";
  piece += std::to_string(record.version);
  piece += ",\"vault_path\":";
  piece += json::write_compact(record.vault_path);
  piece += ",\"entries\":[";
  bool first = true;
  for (const vault::VaultEntry& entry : record.entries) {
    if (!first) piece += ',';
    first = false;
    piece += json::write_compact(entry);
    if (!put(false)) return false;
  }
  piece += "],\"stamps\":{";
  first = true;
  for (const auto& [key, stamp] : record.stamps) {
    if (!first) piece += ',';
    first = false;
    piece += json::write_compact(key);
    piece += ':';
    piece += json::write_compact(stamp);
    if (!put(false)) return false;
  }
  piece += "}}";
  return put(true);
}

// Steps under the lock: compare, serialise straight into the temporary
// file and rename it over the cache file. Logs its own outcome; the
// identity of the file written when it is in place.
std::optional<FileIdentity> replace_locked(const fs::path& cache_file, const VaultCache& record,
                                           const CacheExpectation& expected) {
  const std::optional<bool> matches = matches_expectation(cache_file, expected);
  if (!matches) return std::nullopt;
  if (!*matches) {
    log::info(cache_log_target, "Skipped replacing cache {} because another scan refreshed it first",
              display(cache_file));
    return std::nullopt;
  }
  if (auto made = ensure_cache_parent_dir(cache_file); !made) {
    log::warn(cache_log_target, "{}", made.error());
    return std::nullopt;
  }
  // The reader refuses text that is not UTF-8; a file it would refuse must
  // not replace one it accepts.
  bool refused = false;
  auto replaced = replace_file_with(
      cache_file,
      [&](FileSink& sink) {
        if (stream_vault_cache(record, sink)) return std::error_code{};
        refused = true;
        return std::make_error_code(std::errc::illegal_byte_sequence);
      },
      created_through_umask(std::filesystem::perms(0644)));
  if (refused) {
    log::warn(cache_log_target, "{}", serialize_cache_error(cache_file, "a text is not valid UTF-8"));
    return std::nullopt;
  }
  if (!replaced) {
    const FileError& error = replaced.error();
    const std::string cause = errno_text(error.code.value());
    switch (error.step) {
      case FileStep::Open:
        log::warn(cache_log_target, "{}", temp_cache_file_error(error.file, cause));
        return std::nullopt;
      case FileStep::Write:
      case FileStep::Sync:
        log::warn(cache_log_target, "Failed to flush temp cache file {}: {}", display(error.file), cause);
        return std::nullopt;
      case FileStep::SyncFolder:
        break;  // in place already; only its flush to disk is in doubt
      case FileStep::Target:
      case FileStep::BeforeRename:
      case FileStep::Rename:
        log::warn(cache_log_target, "Failed to replace cache {}: {}", display(cache_file), cause);
        return std::nullopt;
    }
  }
  // In place (only its flush to disk may be in doubt). Under the lock no
  // other writer of ours can have replaced it since. Its change time is
  // this clock tick's: the file is held by its identity only once the tick
  // is over (a millisecond or a few), so that any later change, in place
  // too, gives it another identity.
  auto written = file_identity(cache_file);
  for (int waited = 0; written && !identity_settled(*written) && waited < 50; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!written || !identity_settled(*written)) return std::nullopt;
  auto settled = file_identity(cache_file);
  if (!settled || !(*settled == *written)) return std::nullopt;
  return *written;
}

// The record, de-duplicated and sorted, written under the lock; the
// identity of the file when it was written.
std::optional<FileIdentity> write_record(const fs::path& vault, VaultCache& record, const CacheExpectation& expected) {
  drop_repeated_keys(record.entries, vault);
  vault::sort_scanned_entries(record.entries);
  record.version = current_cache_version;
  record.vault_path = paths::path_to_text(vault);

  const fs::path cache_file = vault_cache_path(vault);
  LockAttempt attempt = lock_cache_for_write(cache_file);
  switch (attempt.kind) {
    case LockAttempt::Kind::Busy:
      log::info(cache_log_target, "Skipped replacing cache {} because another writer is active", display(cache_file));
      return std::nullopt;
    case LockAttempt::Kind::Failed:
      log::warn(cache_log_target, "{}", attempt.message);
      return std::nullopt;
    case LockAttempt::Kind::Acquired:
      break;
  }
  return replace_locked(cache_file, record, expected);
}  // the lock is released here, after the rename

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
  VaultCache record;
  record.entries = std::move(entries);
  record.stamps = std::move(stamps);
  CacheExpectation expectation;
  if (expected) expectation = *expected;
  write_record(vault, record, expectation);
  return std::move(record.entries);
}

std::shared_ptr<const VaultCache> write_held_vault_cache(const fs::path& vault,
                                                         std::vector<vault::VaultEntry> entries, StampMap stamps,
                                                         const CacheExpectation& expected) {
  auto record = std::make_shared<VaultCache>();
  record->entries = std::move(entries);
  record->stamps = std::move(stamps);
  if (auto written = write_record(vault, *record, expected)) {
    hold_cache(vault_cache_path(vault), HeldCache{*written, record});
  }
  return record;
}

}  // namespace brelto::vault::cache
