#pragma once
// The vault watcher: follows a vault folder while the page shows it and
// tells the page what changed on disk with "vault-changed" {vaultPath,
// paths, selfPaths}. Before the page hears of a change, the vault's search
// index is marked stale and the changed paths dirty for the note cache;
// `selfPaths` repeats those of `paths` the app wrote itself. Every kept
// notification gives one event: nothing is debounced or merged.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/record_fields.hpp"
#include "platform/file_watcher.hpp"
#include "platform/managed_state.hpp"
#include "vault_watcher/vault_watcher_state.hpp"

namespace brelto::platform {
class AppHandle;
}

namespace brelto::vault_watcher {

inline constexpr std::string_view kWatcherLogTarget = "brelto_lib::vault_watcher::desktop";
inline constexpr std::string_view kVaultChangedEvent = "vault-changed";

inline constexpr std::string_view kVaultPathRequired = "Vault path is required";
inline constexpr std::string_view kStateLockFailed = "Failed to lock vault watcher state";

struct VaultChangedPayload {
  std::string vault_path;
  std::vector<std::string> paths;
  std::vector<std::string> self_paths;
  bool operator==(const VaultChangedPayload&) const = default;
};

// What a file looked like when the watcher last saw it.
struct SeenFile {
  std::filesystem::file_time_type modified{};
  std::uintmax_t size = 0;
  bool operator==(const SeenFile&) const = default;
};
// Keyed by the path as the watcher reports it: components compare byte for
// byte, so `a//b` and `a/b` are one file and `A.md` and `a.md` two.
using SeenFiles = std::map<std::filesystem::path, SeenFile>;

// Records the file's (last write time, size), links followed; true when it
// changed since the last record, has none, or cannot be read (its record is
// then dropped). A folder is never recorded and answers false.
bool update_seen_file(SeenFiles& seen_files, const std::filesystem::path& path);

// What one watcher's thread works on; nothing else touches it.
struct VaultEventHandler {
  platform::AppHandle* app = nullptr;
  std::filesystem::path vault_path;
  std::optional<std::filesystem::path> git_dir;
  SeenFiles seen_files;
};

// The vault's git folder: `.git` itself, the target of a `.git` link, or
// the folder a `.git` file names on a first line "gitdir: <path>" (relative
// paths taken from the vault folder).
std::optional<std::filesystem::path> resolve_git_dir(const std::filesystem::path& vault);

// Editor swap files, sync placeholders, temporary files and the rename
// transaction folder: names the watcher never reports.
bool is_ignored_file_name(std::string_view name);

// One notification of the vault's watcher, on its thread.
void handle_vault_fs_event(VaultEventHandler& handler, platform::FsNotification notification);

// The checks that come before the watcher state is locked: "Vault path is
// required", "Vault path is not a directory: {}" (links followed).
Status check_watchable_folder(std::string_view path);

// `start_vault_watcher`: a new watcher for `path`, or the calling window
// added to the one that follows it already.
Status watch_vault(platform::AppHandle& app, platform::Managed<VaultWatcherState>& state, std::string_view window_label,
                   std::string_view path);

// `stop_vault_watcher`: the window leaves every watcher; those left with no
// window stop.
Status stop_watching_vault(platform::Managed<VaultWatcherState>& state, std::string_view window_label);

}  // namespace brelto::vault_watcher

template <>
struct brelto::json::Record<brelto::vault_watcher::VaultChangedPayload> {
  using R = brelto::vault_watcher::VaultChangedPayload;
  static constexpr std::string_view name = "VaultChangedPayload";
  static constexpr auto fields = std::tuple{
      field("vaultPath", &R::vault_path),
      field("paths", &R::paths),
      field("selfPaths", &R::self_paths),
  };
};
