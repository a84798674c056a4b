#pragma once
// One sync pass of a vault folder with its remote: what changed on either
// side since the last pass is carried to the other, deletions travel as
// tombstones, an edit on both sides keeps the local version and saves the
// remote one beside it as a conflict copy.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <string>
#include <vector>

#include "sync/sync_backend.hpp"

namespace brelto::sync {

struct SyncOutcome {
  std::string status;  // "ok" or "conflict"
  std::string message;
  std::vector<std::string> pulled;
  std::vector<std::string> pushed;
  std::vector<std::string> conflicts;
  std::vector<std::string> deleted_local;
  std::vector<std::string> deleted_remote;
};

// `now_ms`: the pass's time, milliseconds since the Unix epoch.
SyncResult<SyncOutcome> run_vault_sync(const std::filesystem::path& vault, SyncBackend& backend,
                                       std::uint64_t now_ms);

}  // namespace brelto::sync

namespace brelto::sync {

// `.brelto-sync/state.json` below the vault.
std::filesystem::path sync_state_path(const std::filesystem::path& vault);

// A path that may be written, removed or listed by a sync: relative, `/`
// separated, no empty, `.` or `..` segment, no backslash, NUL or drive
// letter, nothing under `.git`, `.brelto-sync` or `.brelto-rename-txn`.
// Paths from the remote manifest that fail this are never acted on.
bool is_safe_sync_path(std::string_view path);

// True when anything (a file, a folder, a link) stands at `path` below the
// vault; false on any error.
bool vault_file_exists(const std::filesystem::path& vault, std::string_view path);

// The name a remote version of `path` is saved under beside it, marked with
// `tag`: "notes/a.md" becomes "notes/a.sync-conflict-<tag>.md", then
// "notes/a.sync-conflict-<tag>-2.md" and so on while the name is taken in
// the vault or by `also_taken`.
std::string conflict_copy_path(const std::filesystem::path& vault, std::string_view path, std::string_view tag,
                               const std::function<bool(const std::string&)>& also_taken = {});

// Writes `bytes` to `path` below the vault through a temp file beside it,
// creating the missing folders; a link anywhere on the way is refused, so
// nothing is ever written outside the vault or where the walk cannot see.
SyncResult<void> write_synced_file(const std::filesystem::path& vault, std::string_view path, std::string_view bytes);

SyncError sync_io_error(const std::error_code& error);

}  // namespace brelto::sync
