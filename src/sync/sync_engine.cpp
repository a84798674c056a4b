/*
 * Runs one sync pass of a vault against a remote store. It walks the local files into a table of
 * hashes, fetches the remote manifest, and compares each path's local, base (last synced) and
 * remote versions in a three-way merge. The merge plans downloads, conflict copies, uploads and
 * tombstones while editing the manifest and base in place. Transfers then run in a fixed order:
 * downloads, conflict copies, content uploads, and the manifest last under an If-Match or
 * If-None-Match condition. The state with the new base is saved only after the manifest is
 * accepted, and every file written or removed is reported to the vault change caches when the pass
 * ends.
 */
#include "sync/sync_engine.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/digest.hpp"
#include "base/uuid.hpp"
#include "log/log.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_records.hpp"
#include "vault/scan/vault_walk.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::sync {

namespace fs = std::filesystem;

// The pass's own helpers, in a namespace of their own so that no other file
// of the floor can meet their names.
namespace engine_pass {
namespace {
constexpr std::string_view kManifestKey = "manifest.json";
constexpr std::string_view kConflictMarker = ".sync-conflict-";
// A stored hash is reused only when the file's mtime lies at least this many milliseconds before
// the previous scan began, so a file changed within the same timestamp tick as that scan is hashed
// again.
constexpr std::uint64_t kHashReuseGuardMs = 100;
// Thirty days in milliseconds (30 × 86,400,000); older tombstones are dropped from the manifest.
constexpr std::uint64_t kTombstoneLifetimeMs = 2'592'000'000ull;

struct LocalFile {
  std::string hash;
  std::uint64_t mtime = 0;
};

using LocalTable = std::map<std::string, LocalFile>;

struct TransferItem {
  std::string hash;
  std::string path;
  // Downloads: the base entry the path had before it was planned, put back
  // when nothing is written, so a version that never arrived is not later
  // taken for a local deletion.
  std::optional<ManifestEntry> base_before{};
};

std::string content_key(std::string_view hash) { return "files/" + std::string(hash); }

// Zero or negative times (before the epoch) become 0; 1,500,000,000 ns becomes 1,500 ms.
std::uint64_t millis_from_ns(std::int64_t ns) { return ns > 0 ? static_cast<std::uint64_t>(ns) / 1'000'000u : 0; }

std::uint64_t system_now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return millis_from_ns(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

fs::path vault_path_of(const fs::path& vault, std::string_view path) { return vault / fs::path(std::string(path)); }

// Only exactly 64 lowercase hex characters pass; upper case or any other length is no content
// name.
bool is_content_hash(std::string_view hash) {
  if (hash.size() != 64) return false;
  for (const char c : hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A device id as the part of a file name: nothing that would name another
// folder or a character no file system takes.
std::string name_safe_tag(std::string_view tag) {
  std::string out(tag);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    // Example: tag "pc:1/a" becomes "pc_1_a"; dots and other characters are kept.
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20) c = '_';
  }
  return out;
}

std::string file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Compares whole segments: "a/.git/b" holds ".git", "a/.gitignore" does not.
bool path_has_segment(std::string_view path, std::string_view segment) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (path.substr(start, end - start) == segment) return true;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

// The vault-relative form of a walked path (the walk joins names with '/').
std::optional<std::string> relative_to(const std::string& vault_prefix, const std::string& walked) {
  // A walked path equal to the prefix, or not starting with it byte for byte, has no relative form
  // and is skipped by the callers.
  if (walked.size() <= vault_prefix.size() || walked.compare(0, vault_prefix.size(), vault_prefix) != 0) {
    return std::nullopt;
  }
  return walked.substr(vault_prefix.size());
}

std::string vault_prefix_of(const fs::path& vault) {
  std::string prefix = vault.native();
  // "/v" and "/v/" both give "/v/", so the prefix strip in relative_to works for either spelling.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return prefix;
}

bool is_regular_file_not_link(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  // symlink_status does not follow links, so a link to a regular file is refused; a status error
  // counts as no file.
  return !ec && fs::is_regular_file(status);
}

// The local table: every regular file below the vault except what lies in
// `.git` or `.brelto-sync` (at any depth) and what could not be synced back
// to the same name; links are never followed or listed.
SyncResult<LocalTable> walk_local_files(const fs::path& vault, const SyncState& state) {
  LocalTable table;
  const std::string prefix = vault_prefix_of(vault);
  for (const std::string& walked : vault::vault_file_paths(vault, vault::WalkLinks::ignore,
                                                           vault::WalkDotEntries::enter_except_git)) {
    const auto path = relative_to(prefix, walked);
    if (!path) continue;
    // Drops .git and .brelto-sync at any depth, whatever the walk itself entered.
    if (path_has_segment(*path, ".git") || path_has_segment(*path, ".brelto-sync")) continue;
    const fs::path file(walked);
    if (!is_regular_file_not_link(file)) continue;
    if (!is_safe_sync_path(*path)) {
      log::warn(kSyncLogTarget, "[sync] not synced, the name cannot be synced safely: {}", *path);
      continue;
    }
    const auto identity = file_identity(file);
    // One file whose identity cannot be read stops the walk, and with it the whole pass.
    if (!identity) return sync_fail(sync_io_error(identity.error()));
    LocalFile local{{}, millis_from_ns(identity->mtime_ns)};
    const auto base = state.files.find(*path);
    // Needs a live base entry with a hash and the same mtime in milliseconds, and the file must be
    // older than the last scan by the guard. Example: scanned_at_ms 10,000 and mtime 9,950 give
    // 10,050 > 10,000, so the file is read and hashed again.
    const bool reuse = base != state.files.end() && !base->second.is_tombstone() &&
                       base->second.mtime == local.mtime && local.mtime + kHashReuseGuardMs <= state.scanned_at_ms &&
                       !base->second.hash.empty();
    if (reuse) {
      local.hash = base->second.hash;
    } else {
      ReadOptions options;
      options.regular_only = true;
      options.non_blocking = true;
      const auto bytes = read_file(file, options);
      if (!bytes) return sync_fail(sync_io_error(bytes.error()));
      local.hash = sha256_hex(*bytes);
    }
    table.emplace(*path, std::move(local));
  }
  return table;
}

SyncState load_state(const fs::path& vault) {
  if (const auto bytes = read_file(sync_state_path(vault))) {
    if (auto state = parse_sync_state(*bytes)) return std::move(*state);
  }
  // A missing or unparsable state starts afresh: a new device id, an empty base, scan time 0, and
  // with time 0 no hash is ever reused.
  return SyncState{random_uuid_v4(), {}, 0};
}

// The files the pass wrote or removed, told to the caches once the
// pass ends, whatever its end.
class ChangedPaths {
 public:
  explicit ChangedPaths(const fs::path& vault) : vault_(vault) {}
  // Runs on every exit from the pass, early error returns included, so files already written or
  // removed are still reported.
  ~ChangedPaths() {
    if (!paths_.empty()) vault_changes::mark_vault_paths_changed(vault_, paths_);
  }
  ChangedPaths(const ChangedPaths&) = delete;
  ChangedPaths& operator=(const ChangedPaths&) = delete;
  void add(std::string_view path) { paths_.push_back(vault_path_of(vault_, path)); }

 private:
  fs::path vault_;
  std::vector<fs::path> paths_;
};

// The bytes of a content to upload, hashed again as read, so an object is
// never stored under a hash its bytes do not have.
SyncResult<std::string> upload_source(const fs::path& vault,
                                      const std::multimap<std::string, std::string>& paths_by_hash,
                                      const std::string& hash) {
  ReadOptions options;
  options.regular_only = true;
  options.non_blocking = true;
  // Tries each local path that held this hash at walk time; a file edited since no longer hashes
  // the same and is passed over.
  const auto [first, last] = paths_by_hash.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    auto bytes = read_file(vault_path_of(vault, it->second), options);
    if (bytes && sha256_hex(*bytes) == hash) return std::move(*bytes);
  }
  const std::string prefix = vault_prefix_of(vault);
  // Falls back to conflict copies anywhere in the vault, dot folders included, because copies
  // written during this pass are not in the walk table.
  for (const std::string& walked :
       vault::vault_file_paths(vault, vault::WalkLinks::ignore, vault::WalkDotEntries::enter)) {
    const auto path = relative_to(prefix, walked);
    if (!path || file_name_of(*path).find(kConflictMarker) == std::string::npos) continue;
    if (!is_regular_file_not_link(walked)) continue;
    auto bytes = read_file(walked, options);
    if (bytes && sha256_hex(*bytes) == hash) return std::move(*bytes);
  }
  return sync_fail(SyncError::io("content vanished before upload: " + hash));
}

// The remote version of a content, refused when its bytes do not hash to
// the name they were stored under. None when the store has no such object.
SyncResult<std::optional<std::string>> fetch_content(SyncBackend& backend, const std::string& hash) {
  const std::string key = content_key(hash);
  auto object = backend.get_object(key);
  if (!object) return sync_fail(std::move(object.error()));
  if (!*object) return std::optional<std::string>{};
  // Checking the hash here keeps a wrong or damaged object out of the vault and out of the
  // manifest.
  if (sha256_hex((*object)->bytes) != hash) {
    return sync_fail(SyncError::network("GET " + key + " returned content that does not match its hash"));
  }
  return std::optional<std::string>{std::move((*object)->bytes)};
}

// Passes of one vault in this process take turns: two at once would write
// the same temp file of the state and could leave a mix of both.
std::mutex& vault_pass_lock(const fs::path& vault) {
  static std::mutex table_lock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::error_code ec;
  // Two spellings of one folder share a lock when the path resolves; otherwise the lexical normal
  // form is the key.
  fs::path key = fs::weakly_canonical(vault, ec);
  if (ec) key = vault.lexically_normal();
  const std::lock_guard<std::mutex> guard(table_lock);
  auto& slot = locks[key.native()];
  // Entries are never removed, so each returned mutex lives as long as the process.
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

std::string summary(const SyncOutcome& outcome) {
  if (outcome.status == "conflict") {
    return std::to_string(outcome.conflicts.size()) +
           " file(s) conflicted; remote versions saved as .sync-conflict copies";
  }
  // Local deletions count as both pulled and deleted. Example: 2 pulled, 1 local delete, 3 pushed,
  // 1 remote delete give "synced: 3 pulled, 3 pushed, 2 deleted".
  return "synced: " + std::to_string(outcome.pulled.size() + outcome.deleted_local.size()) + " pulled, " +
         std::to_string(outcome.pushed.size()) + " pushed, " +
         std::to_string(outcome.deleted_local.size() + outcome.deleted_remote.size()) + " deleted";
}

}  // namespace
}  // namespace engine_pass

fs::path sync_state_path(const fs::path& vault) { return vault / ".brelto-sync" / "state.json"; }

bool is_safe_sync_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  // A drive letter ("C:", "C:/x") makes the path absolute elsewhere.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return false;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Empty segments ("a//b", a trailing '/'), dot segments and private folder names are refused
    // at any depth.
    if (segment.empty() || segment == "." || segment == ".." || segment == ".git" || segment == ".brelto-sync" ||
        segment == ".brelto-rename-txn") {
      return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool vault_file_exists(const fs::path& vault, std::string_view path) {
  using namespace engine_pass;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(vault_path_of(vault, path), ec);
  // symlink_status counts a dangling link as existing, so a conflict copy never takes its name.
  return !ec && fs::exists(status);
}

std::string conflict_copy_path(const fs::path& vault, std::string_view path, std::string_view tag,
                               const std::function<bool(const std::string&)>& also_taken) {
  using namespace engine_pass;
  std::string_view name = path;
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  const std::string marked_tag = std::string(kConflictMarker) + std::string(tag);
  std::string first;
  const std::size_t dot = name.rfind('.');
  // Example: "notes/a.md" with tag "pc" becomes "notes/a.sync-conflict-pc.md"; ".env" and
  // "dir/.env" have their dot at the start of a name, so they become ".env.sync-conflict-pc".
  if (dot != std::string_view::npos && dot != 0 && name[dot - 1] != '/') {
    first = std::string(name.substr(0, dot)) + marked_tag + "." + std::string(name.substr(dot + 1));
  } else {
    first = std::string(name) + marked_tag;
  }
  const auto taken = [&](const std::string& candidate) {
    return vault_file_exists(vault, candidate) || (also_taken && also_taken(candidate));
  };
  if (!taken(first)) return first;
  const std::size_t split = first.rfind('.');
  // Numbers from 2 are put before the last dot: "notes/a.sync-conflict-pc-2.md", then "-3", until
  // a free name is found.
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = split == std::string::npos
                                ? first + "-" + std::to_string(n)
                                : first.substr(0, split) + "-" + std::to_string(n) + "." + first.substr(split + 1);
    if (!taken(candidate)) return candidate;
  }
}

SyncResult<void> write_synced_file(const fs::path& vault, std::string_view path, std::string_view bytes) {
  using namespace engine_pass;
  // Every existing step below the vault must be a plain folder (the file
  // itself a plain file): a link would take the write out of the vault, or
  // where the walk never looks, which the next pass would take for a
  // deletion.
  fs::path step = vault;
  const fs::path relative{std::string(path)};
  for (const auto& part : relative) {
    step /= part;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(step, ec);
    if (fs::is_symlink(status)) {
      return sync_fail(SyncError::io("refusing to write through a symbolic link: " + std::string(path)));
    }
    // Stops at the first missing step: nothing below it can be a link yet.
    if (ec || !fs::exists(status)) break;
  }
  const fs::path target = vault_path_of(vault, path);
  std::error_code ec;
  // The parents are made only after the link check; the file itself is then replaced whole.
  fs::create_directories(target.parent_path(), ec);
  if (ec) return sync_fail(sync_io_error(ec));
  if (auto written = write_file_atomically(target, bytes); !written) return sync_fail(sync_io_error(written.error()));
  return {};
}

SyncError sync_io_error(const std::error_code& error) { return SyncError::io(error.message()); }

SyncResult<SyncOutcome> run_vault_sync(const fs::path& vault, SyncBackend& backend, std::uint64_t now_ms) {
  using namespace engine_pass;
  // Held for the whole pass, network calls included; a second pass of the same vault in this
  // process waits for it.
  const std::lock_guard<std::mutex> one_pass_at_a_time(vault_pass_lock(vault));
  SyncState state = load_state(vault);
  // Taken before the walk, so a file changed during the walk is newer than the saved scan time and
  // is hashed again next pass.
  const std::uint64_t walk_start = system_now_ms();
  auto walked = walk_local_files(vault, state);
  if (!walked) return sync_fail(std::move(walked.error()));
  const LocalTable& local = *walked;

  auto fetched = backend.get_object(kManifestKey);
  if (!fetched) return sync_fail(std::move(fetched.error()));
  Manifest manifest;
  PutCondition condition;
  bool unguarded = false;
  if (!*fetched) {
    // A remote without a manifest is a fresh one, whatever this device
    // last saw: nothing is taken for a remote deletion, everything local
    // is pushed, and the first upload may not replace another device's.
    state.files.clear();
    condition.if_none_match_any = true;
  } else {
    auto decoded = parse_manifest((*fetched)->bytes);
    if (!decoded) return sync_fail(SyncError::config("corrupt remote manifest: " + decoded.error()));
    manifest = std::move(*decoded);
    if ((*fetched)->etag) {
      condition.if_match = (*fetched)->etag;
    } else {
      // With no ETag the manifest is later put without a condition, so a change by another device
      // in between can be overwritten.
      unguarded = true;
      log::warn(kSyncLogTarget, "[sync] the remote sent no ETag for manifest.json; its replacement is unguarded");
    }
  }

  // Entries the pass cannot act on safely (a path that would leave the
  // vault or reach a private folder, a hash that is no content name) stay
  // in the manifest untouched and are never written, removed or listed.
  std::set<std::string> held;
  for (const auto& [path, entry] : manifest.files) {
    if (!is_safe_sync_path(path) || !is_content_hash(entry.hash)) {
      log::warn(kSyncLogTarget, "[sync] remote entry left alone, it cannot be synced safely: {}", path);
      held.insert(path);
    }
  }
  for (auto it = state.files.begin(); it != state.files.end();) {
    // Unsafe base paths are forgotten, so they count as never synced.
    it = is_safe_sync_path(it->first) ? std::next(it) : state.files.erase(it);
  }

  SyncOutcome outcome;
  outcome.status = "ok";
  std::vector<TransferItem> downloads;
  std::vector<TransferItem> copy_downloads;
  std::vector<TransferItem> uploads;
  std::set<std::string> copy_names;
  ChangedPaths changed(vault);

  std::set<std::string> paths;
  for (const auto& [path, entry] : state.files) paths.insert(path);
  for (const auto& [path, file] : local) paths.insert(path);
  // The union of base, local and remote paths, taken in sorted order; a set lists each path once.
  for (const auto& [path, entry] : manifest.files) paths.insert(path);

  EntryMap& base = state.files;
  EntryMap& remote = manifest.files;
  const std::string& own = state.device_id;
  const auto local_version = [&](const LocalFile& file) {
    return ManifestEntry{file.hash, own, file.mtime, std::nullopt};
  };
  // A tombstone keeps the last known hash and stamps both its mtime and deleted_at with now_ms.
  const auto tombstone = [&](std::string hash) { return ManifestEntry{std::move(hash), own, now_ms, now_ms}; };
  const auto copy_taken = [&](const std::string& candidate) {
    // A copy name must not clash with a remote entry, a local file or another copy planned in this
    // pass, besides files already on disk.
    return remote.count(candidate) != 0 || local.count(candidate) != 0 || copy_names.count(candidate) != 0;
  };
  const auto plan_copy = [&](const std::string& path, const ManifestEntry& r) {
    const std::string copy = conflict_copy_path(vault, path, name_safe_tag(r.device), copy_taken);
    // A copy name that is not a safe path is skipped: the conflict still counts but the remote
    // version is not saved.
    if (!is_safe_sync_path(copy)) return;
    copy_names.insert(copy);
    copy_downloads.push_back(TransferItem{r.hash, copy});
  };
  const auto push = [&](const std::string& path, const LocalFile& file) {
    uploads.push_back(TransferItem{file.hash, path});
    remote[path] = local_version(file);
    base[path] = local_version(file);
    outcome.pushed.push_back(path);
  };

  for (const std::string& path : paths) {
    if (held.count(path) != 0) continue;
    const auto l_it = local.find(path);
    const LocalFile* l = l_it == local.end() ? nullptr : &l_it->second;
    const auto b_it = base.find(path);
    const std::optional<ManifestEntry> b =
        b_it == base.end() ? std::nullopt : std::optional<ManifestEntry>(b_it->second);
    const auto r_it = remote.find(path);
    const std::optional<ManifestEntry> r =
        r_it == remote.end() ? std::nullopt : std::optional<ManifestEntry>(r_it->second);
    const bool r_live = r && !r->is_tombstone();

    // Agreement: absent on both sides, or a live remote with the local hash. A side has changed
    // when its presence, its hash, or (remote only) its tombstone state differs from base.
    const bool agreement = (!l && !r) || (l && r_live && l->hash == r->hash);
    const bool local_changed = (l != nullptr) != b.has_value() || (l && b && l->hash != b->hash);
    const bool remote_changed =
        r.has_value() != b.has_value() || (r && b && (r->hash != b->hash || r->is_tombstone() != b->is_tombstone()));

    if (agreement) {
      if (!l) {
        base.erase(path);
      } else {
        // The base takes the local mtime and the remote's device.
        base[path] = ManifestEntry{l->hash, r->device, l->mtime, std::nullopt};
      }
    } else if (local_changed && !remote_changed) {
      if (l) {
        push(path, *l);
      } else {
        // A local deletion becomes a tombstone carrying the last synced hash, so other devices
        // delete it too.
        remote[path] = tombstone(b->hash);
        outcome.deleted_remote.push_back(path);
        base.erase(path);
      }
    } else if (!local_changed && remote_changed) {
      if (r_live) {
        // The base before planning travels with the item so a missing object can restore it.
        downloads.push_back(TransferItem{r->hash, path, b});
        base[path] = ManifestEntry{r->hash, r->device, r->mtime, std::nullopt};
        outcome.pulled.push_back(path);
      } else if (l) {
        // A file already gone counts as removed; any other removal error ends the pass.
        if (const std::error_code removed = remove_file(vault_path_of(vault, path));
            removed && removed != std::errc::no_such_file_or_directory) {
          return sync_fail(sync_io_error(removed));
        }
        changed.add(path);
        outcome.deleted_local.push_back(path);
        base.erase(path);
      } else {
        // A remote tombstone with no local file: only the base entry is forgotten.
        base.erase(path);
      }
    } else {
      // Both sides changed and disagree. Both gone: forget the base. Only remote live: keep it as
      // a conflict copy and tombstone the path. Local present: save a live remote as a copy and
      // push the local, which keeps the path. Example: base h1, local h2, remote h3 give a copy
      // holding h3, and h2 pushed.
      outcome.status = "conflict";
      outcome.conflicts.push_back(path);
      if (!l && !r_live) {
        base.erase(path);
      } else if (!l) {
        plan_copy(path, *r);
        remote[path] = tombstone(r->hash);
        outcome.deleted_remote.push_back(path);
        base.erase(path);
      } else {
        if (r_live) plan_copy(path, *r);
        push(path, *l);
      }
    }
  }

  for (auto it = remote.begin(); it != remote.end();) {
    const auto& deleted_at = it->second.deleted_at;
    // A deleted_at in the future gives age 0. Example: deleted at 1,000 and now at 2,592,001,000
    // gives age 2,592,000,000, so the tombstone is dropped.
    const std::uint64_t age = deleted_at && *deleted_at < now_ms ? now_ms - *deleted_at : 0;
    it = deleted_at && age >= kTombstoneLifetimeMs ? remote.erase(it) : std::next(it);
  }

  for (const TransferItem& item : downloads) {
    auto bytes = fetch_content(backend, item.hash);
    if (!bytes) return sync_fail(std::move(bytes.error()));
    // An object the store does not have skips the path without error; the base goes back to what
    // it was, so the next pass compares it again.
    if (!*bytes) {
      if (item.base_before) {
        base[item.path] = *item.base_before;
      } else {
        base.erase(item.path);
      }
      continue;
    }
    auto written = write_synced_file(vault, item.path, **bytes);
    // Recorded before the error check, so a failed write is reported to the caches too.
    changed.add(item.path);
    if (!written) return sync_fail(std::move(written.error()));
  }

  for (const TransferItem& item : copy_downloads) {
    auto bytes = fetch_content(backend, item.hash);
    if (!bytes) return sync_fail(std::move(bytes.error()));
    // A missing copy object is skipped with no manifest or base entry.
    if (!*bytes) continue;
    auto written = write_synced_file(vault, item.path, **bytes);
    changed.add(item.path);
    if (!written) return sync_fail(std::move(written.error()));
    const auto identity = file_identity(vault_path_of(vault, item.path));
    // The copy's mtime comes from the file as written; now_ms when that cannot be read.
    const std::uint64_t copy_time = identity && identity->mtime_ns > 0 ? millis_from_ns(identity->mtime_ns) : now_ms;
    uploads.push_back(TransferItem{item.hash, item.path});
    // Equals item.hash, since fetch_content checked the bytes against it.
    const ManifestEntry entry{sha256_hex(**bytes), own, copy_time, std::nullopt};
    remote[item.path] = entry;
    base[item.path] = entry;
    outcome.pushed.push_back(item.path);
  }

  std::multimap<std::string, std::string> paths_by_hash;
  for (const auto& [path, file] : local) paths_by_hash.emplace(file.hash, path);
  for (const TransferItem& item : uploads) {
    auto bytes = upload_source(vault, paths_by_hash, item.hash);
    if (!bytes) return sync_fail(std::move(bytes.error()));
    // Content objects are put without a condition: one key always names the same bytes.
    auto put = backend.put_object(content_key(item.hash), *bytes, PutCondition{});
    if (!put) return sync_fail(std::move(put.error()));
  }

  // Put last, after every content object it names is stored. A refused condition comes back as
  // ManifestChanged and the state is not saved, so the next pass starts from the old base.
  auto put = backend.put_object(kManifestKey, encode_manifest(manifest), condition);
  if (!put) return sync_fail(std::move(put.error()));

  // The time from before the walk, not the end of the pass, bounds hash reuse next time.
  state.scanned_at_ms = walk_start;
  if (auto saved = write_sync_state(sync_state_path(vault), state); !saved) {
    return sync_fail(sync_io_error(saved.error()));
  }

  outcome.message = summary(outcome);
  if (unguarded) {
    outcome.message +=
        " (the remote sent no ETag for manifest.json, so its replacement could not be guarded against another "
        "device's change)";
  }
  return outcome;
}

}  // namespace brelto::sync
