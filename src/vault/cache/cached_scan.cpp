/*
 * Lists a vault through its note cache. scan_steps checks the folder, settles interrupted renames,
 * migrates a legacy cache, loads the cache and walks the vault into a stamp table. It then runs a
 * warm scan when the loaded cache is not stale, and a full scan otherwise. A warm scan rereads
 * only the notes whose stamps differ, that the changed-path registry marked, or that git status
 * names, and merges them with the cached entries it keeps. Both paths write through
 * write_held_vault_cache and hand back shared pointers into the held record. rescan_vault_cache
 * always scans fully, expecting the cache file to be as it was before its walk.
 */
#include "vault/cache/cached_scan.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "git/git_vault_location.hpp"
#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault/cache/cache_log.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/cache_write.hpp"
#include "vault/cache/changed_note_read.hpp"
#include "vault/cache/dirty_paths.hpp"
#include "vault/cache/elapsed.hpp"
#include "vault/cache/git_changes.hpp"
#include "vault/cache/legacy_cache.hpp"
#include "vault/cache/remove_logged.hpp"
#include "vault/cache/vault_cache_path.hpp"
#include "vault/cache/vault_folder_check.hpp"
#include "vault/scan/vault_scan.hpp"
#include "vault/scan/walk_rules.hpp"

namespace brelto::vault::cache {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Entries = std::vector<vault::VaultEntry>;

using SharedEntries = std::shared_ptr<const Entries>;

// Aliasing constructor: the pointer shows only the entries but keeps the whole record alive, so
// nothing is copied; cache must not be null.
SharedEntries entries_of(std::shared_ptr<const VaultCache> cache) {
  const Entries* entries = &cache->entries;
  return SharedEntries(std::move(cache), entries);
}

// Reads every note, stores stamps only for notes that got an entry, and writes expecting that no
// cache file exists; the phase time excludes the walk.
Result<SharedEntries> full_scan(const fs::path& vault, const NoteStampTable& table, paths::NameCase name_case) {
  const auto t1 = Clock::now();
  auto scanned = vault::scan_vault_entries(vault);
  if (!scanned) return tl::unexpected(std::move(scanned).error());
  StampMap stamps = stamps_of_listed_notes(table, *scanned, vault, name_case);
  SharedEntries entries =
      entries_of(write_held_vault_cache(vault, std::move(*scanned), std::move(stamps), std::monostate{}));
  log::info(cache_log_target, "[vault] scan {} mode=full entries={} phase={}ms", paths::path_to_text(vault),
            entries->size(), elapsed_ms(t1));
  return entries;
}

// Whether the changed-path registry marked the note; its marks are folded
// keys whatever the vault's rule.
bool marked_dirty(const DirtyKeys& dirty, const std::string& key, const NoteStampItem& item,
                  paths::NameCase name_case) {
  // An empty registry set skips the key work for every note.
  if (dirty.empty()) return false;
  // On a vault that keeps case, the table key is not in the marks' form, so that form is rebuilt
  // from the relative path with the one-argument note_key that mark_cache_paths_dirty also uses.
  return dirty.contains(name_case == paths::NameCase::folded ? key : note_key(item.relative_path));
}

// Where the vault lies in git and what `git status` said of it, found on a
// thread of its own while the vault is walked.
struct GitFacts {
  // Set only when git found the vault; status is left empty otherwise.
  std::optional<git::GitVaultLocation> location;
  std::optional<std::string> status;  // the output, when git ran and succeeded
};

// The vault is captured by copy because the thread may run past the caller's reference; a failed
// or empty lookup yields empty facts and runs no git status.
std::future<GitFacts> start_git_facts(const fs::path& vault) {
  return std::async(std::launch::async, [vault] {
    GitFacts facts;
    auto location = git::find_git_vault_location(vault);
    if (!location || !*location) return facts;
    facts.location = std::move(**location);
    facts.status = git_status_output(*facts.location);
    return facts;
  });
}

// Requires a loaded, non-stale cache. Both take calls clear the registry's marks here, whatever
// the scan later writes.
SharedEntries warm_scan(const fs::path& vault, const NoteStampTable& table, const LoadedCache& loaded,
                        paths::NameCase name_case, const GitFacts& git) {
  const VaultCache& cached = *loaded.cache;
  const bool all_dirty = take_whole_vault_dirty(vault);
  const DirtyKeys dirty = take_dirty_cache_paths(vault);

  // Both are ordered by key: one pass over the two side by side.
  std::vector<std::string> changed_paths;
  std::unordered_set<std::string> changed_keys;
  auto stored = cached.stamps.begin();
  // Example: with stored keys {a, c} and walked keys {a, b, c}, for b the cursor stops at c, which
  // is not b, so b counts as changed.
  for (const auto& [key, item] : table) {
    while (stored != cached.stamps.end() && stored->first < key) ++stored;
    const bool same = stored != cached.stamps.end() && stored->first == key && stored->second == item.stamp;
    if (!same || all_dirty || marked_dirty(dirty, key, item, name_case)) {
      changed_paths.push_back(item.relative_path);
      changed_keys.insert(key);
    }
  }
  if (git.status) {
    for (const std::string& key : parse_git_status_keys(*git.status, *git.location, table, name_case)) {
      // insert reports false for a key already changed by stamp, so no note is read twice.
      if (changed_keys.insert(key).second) changed_paths.push_back(table.at(key).relative_path);
    }
  }

  // Equal counts with no change mean no note was added or removed (a removed note would leave an
  // extra stored stamp), so the cached record is returned unwritten.
  if (changed_paths.empty() && cached.stamps.size() == table.size()) {
    log::info(cache_log_target, "[vault] scan {} mode=warm entries={} changed=0 (no parse, no write)",
              paths::path_to_text(vault), cached.entries.size());
    return entries_of(loaded.cache);
  }

  Entries merged;
  merged.reserve(cached.entries.size() + changed_paths.size());
  for (const auto& entry : cached.entries) {
    const std::string key = cache_entry_key(entry.path, vault, name_case);
    // This drops the entries of notes that are now changed or no longer walked; the changed ones
    // are re-added below.
    if (!changed_keys.contains(key) && table.contains(key)) merged.push_back(entry);
  }
  // Starts from every walked stamp; the stamps of notes that fail to read are removed below.
  StampMap stamps = stamp_map(table);
  for (const std::string& relative : changed_paths) {
    if (auto fresh = read_changed_note_entry(vault, relative)) {
      merged.push_back(std::move(*fresh));
    } else {
      // Without its stamp the next scan reads it again, instead of hiding
      // the note until its stamp happens to change.
      stamps.erase(note_key(relative, name_case));
    }
  }
  // entries= counts walked notes here, not merged entries.
  log::info(cache_log_target, "[vault] scan {} mode=warm entries={} changed={}", paths::path_to_text(vault),
            table.size(), changed_paths.size());
  // The expectation from the load makes the write skip when another writer replaced the file
  // since; the merged entries are returned either way.
  return entries_of(write_held_vault_cache(vault, std::move(merged), std::move(stamps), loaded.expectation));
}

// Renames are settled before the walk and the cache is loaded before it, so the walk and the git
// lookup can overlap.
Result<CachedListing> scan_steps(const fs::path& vault) {
  if (auto checked = check_vault_folder(vault); !checked) return tl::unexpected(checked.error());
  // Before the walk: what a killed rename left is settled first, so the
  // stamps are those of the notes where they now stand.
  vault::settle_interrupted_renames(vault);
  migrate_legacy_vault_cache(vault);
  const paths::NameCase name_case = paths::folder_name_case(vault);
  // Held in memory, the cache costs nothing to look at first; only a warm
  // scan asks git, and it does so while the vault is walked.
  LoadedCache loaded = load_vault_cache(vault);
  // A loaded but stale cache reaches the full scan through the Loaded case below.
  const bool warm = loaded.kind == CacheReadOutcome::Kind::Loaded && !vault_cache_is_stale(*loaded.cache, vault);
  std::future<GitFacts> pending_git;
  if (warm) pending_git = start_git_facts(vault);
  auto walked = walk_vault(vault, name_case);
  // An early return still waits for the git thread, because a future from std::async blocks in its
  // destructor.
  if (!walked) return tl::unexpected(walked.error());
  const NoteStampTable& table = walked->table;

  CachedListing listing;
  listing.gitignore.tree_holds_gitignore = walked->holds_gitignore;
  GitFacts git;
  // valid() is true only when the warm branch started the lookup, so location_known stays false
  // for a cold scan.
  if (pending_git.valid()) {
    git = pending_git.get();
    listing.gitignore.location_known = true;
    listing.gitignore.location = git.location;
  }
  switch (loaded.kind) {
    case CacheReadOutcome::Kind::Missing:
      break;
    case CacheReadOutcome::Kind::ParseFailed:
      log::warn(cache_log_target, "{}", loaded.message);
      // Removing the unparsable file lets the full scan's no-file expectation hold, so its write
      // can go ahead; a file that could not be read is left in place.
      remove_file_logged(vault_cache_path(vault), "invalid cache file");
      break;
    case CacheReadOutcome::Kind::ReadFailed:
      log::warn(cache_log_target, "{}", loaded.message);
      break;
    case CacheReadOutcome::Kind::Loaded:
      if (!warm) break;
      listing.entries = warm_scan(vault, table, loaded, name_case, git);
      return listing;
  }
  auto full = full_scan(vault, table, name_case);
  if (!full) return tl::unexpected(std::move(full).error());
  listing.entries = std::move(*full);
  return listing;
}

}  // namespace

// Example: table {a, b, c} with entries only for a and c gives stamps {a, c}, so b is read again
// by the next warm scan.
StampMap stamps_of_listed_notes(const NoteStampTable& table, const Entries& entries, const fs::path& vault,
                                paths::NameCase name_case) {
  std::unordered_set<std::string> listed;
  listed.reserve(entries.size());
  for (const auto& entry : entries) listed.insert(cache_entry_key(entry.path, vault, name_case));
  StampMap stamps;
  for (const auto& [key, item] : table) {
    // The table is walked in key order, so hinting at the end appends each stamp without a search.
    if (listed.contains(key)) stamps.emplace_hint(stamps.end(), key, item.stamp);
  }
  return stamps;
}

Result<CachedListing> list_vault_through_cache(const fs::path& vault) {
  // Kept for the whole call, which the header ties to reporting a refused name once per call.
  const vault::ScanWarnings one_scan;
  const auto t0 = Clock::now();
  auto result = scan_steps(vault);
  if (!result) {
    log::warn(cache_log_target, "[vault] scan {} failed after {}ms: {}", paths::path_to_text(vault), elapsed_ms(t0),
              result.error());
    return result;
  }
  // total= covers the folder check, the walk and any scan or write.
  log::info(cache_log_target, "[vault] scan {} entries={} total={}ms", paths::path_to_text(vault),
            result->entries->size(), elapsed_ms(t0));
  return result;
}

Result<Entries> scan_vault_with_cache(const fs::path& vault) {
  auto listed = list_vault_through_cache(vault);
  if (!listed) return tl::unexpected(std::move(listed).error());
  // This copies the vector, since the held record is shared and const.
  return *listed->entries;
}

Result<Entries> rescan_vault_cache(const fs::path& vault) {
  if (auto checked = check_vault_folder(vault); !checked) return tl::unexpected(checked.error());
  const vault::ScanWarnings one_scan;
  const auto t0 = Clock::now();
  vault::settle_interrupted_renames(vault);
  migrate_legacy_vault_cache(vault);
  // What the file is now: opened (so a file that cannot be read fails the
  // reload), its bytes read only while its identity is not settled.
  const fs::path cache_file = vault_cache_path(vault);
  CacheExpectation expected;
  // A missing file leaves the no-file expectation; any other open error fails the reload before
  // anything is walked.
  if (auto opened = map_file(cache_file)) {
    expected = cache_expectation_of(*opened);
  } else if (opened.error() != std::errc::no_such_file_or_directory) {
    return fail(fmt::format("Failed to read cache {}: {}", paths::path_to_text(cache_file), opened.error().message()));
  }
  const paths::NameCase name_case = paths::folder_name_case(vault);
  // The stamp walk and the entry scan are separate passes over the vault.
  auto table = walk_vault_stamps(vault, name_case);
  if (!table) return tl::unexpected(table.error());
  auto scanned = vault::scan_vault_entries(vault);
  if (!scanned) return scanned;
  StampMap stamps = stamps_of_listed_notes(*table, *scanned, vault, name_case);
  // The write skips when the file changed since it was opened above; the scanned entries are
  // returned either way.
  auto written = write_held_vault_cache(vault, std::move(*scanned), std::move(stamps), expected);
  log::info(cache_log_target, "[vault] refresh {} mode=full entries={} total={}ms", paths::path_to_text(vault),
            written->entries.size(), elapsed_ms(t0));
  return written->entries;
}

}  // namespace brelto::vault::cache
