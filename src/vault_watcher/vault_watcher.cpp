/*
 * Keeps one recursive file watcher per vault, shared by the windows that asked for it through a
 * set of window labels, and turns its notifications into cache invalidations and "vault-changed"
 * events. Paths are filtered first by name, then by kind against the seen_files cache of
 * modification time and size. Surviving paths mark the change caches, then go to every window,
 * with the app's own recent writes listed separately. stop_watching_vault removes a window's label
 * and stops watchers no window holds.
 */
#include "vault_watcher/vault_watcher.hpp"

#include <array>
#include <memory>
#include <system_error>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/path_compare.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "platform/host.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_doctor/runtime.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::vault_watcher {

namespace fs = std::filesystem;

namespace {

// A `.git` file is one line; anything this long is not one.
constexpr std::size_t kGitFileLimit = 64 * 1024;

// Folders whose contents the page never hears of; not watched inside.
const std::vector<std::string>& unreported_folder_names() {
  static const std::vector<std::string> names{".git", "node_modules"};
  return names;
}

// Component names are compared exactly, so "/v/.git/HEAD" and "/v/a/node_modules/x" are dropped
// but ".GIT" is not.
bool has_unreported_component(const fs::path& path) {
  for (const fs::path& part : path) {
    const std::string& name = part.native();
    if (name == ".git" || name == "node_modules") return true;
  }
  return false;
}

// `\` and `/` are one separator when the page's spellings are compared.
fs::path with_forward_slashes(std::string_view text) {
  std::string slashed(text);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  return fs::path(std::move(slashed));
}

bool same_vault_spelling(const fs::path& a, std::string_view b) {
  return same_path(with_forward_slashes(a.native()), with_forward_slashes(b));
}

// The kind test: whether a path that passed the name filters is kept.
bool kept_by_kind(SeenFiles& seen_files, const platform::FsEvent& event, const fs::path& path) {
  using platform::FsEventKind;
  using platform::FsModifyKind;
  if (event.kind == FsEventKind::Remove) {
    seen_files.erase(path);
    return true;
  }
  // An unspecified or metadata-only modification is kept only if update_seen_file sees a new time
  // or size. A touch that leaves both alone is dropped.
  if (event.kind == FsEventKind::Modify && (event.modify == FsModifyKind::Any || event.modify == FsModifyKind::Metadata)) {
    return update_seen_file(seen_files, path);
  }
  // Any other kind refreshes the cache and is always kept, whatever that refresh reports.
  update_seen_file(seen_files, path);
  return true;
}

bool dropped_by_name(const VaultEventHandler& handler, const fs::path& path) {
  if (has_unreported_component(path)) return true;
  if (handler.git_dir && path_inside(path, *handler.git_dir)) return true;
  const fs::path last = path.filename();
  // A final name that is not valid UTF-8 is never matched against the ignored names and passes.
  return !last.empty() && text::is_utf8(last.native()) && is_ignored_file_name(last.native());
}

}  // namespace

// Matches are exact and case-sensitive: "note.md~", ".#note.md" and "a.tmp" are ignored, "A.TMP"
// is not.
bool is_ignored_file_name(std::string_view name) {
  static constexpr std::array kEqual{std::string_view(".brelto-rename-txn"), std::string_view(".DS_Store")};
  static constexpr std::array kBegins{std::string_view(".#"), std::string_view(".gitstatus.")};
  static constexpr std::array kEnds{std::string_view("~"), std::string_view(".tmp"), std::string_view(".swp"),
                                    std::string_view(".swx"), std::string_view(".icloud")};
  for (std::string_view text : kEqual) {
    if (name == text) return true;
  }
  for (std::string_view text : kBegins) {
    if (name.starts_with(text)) return true;
  }
  for (std::string_view text : kEnds) {
    if (name.ends_with(text)) return true;
  }
  return false;
}

bool update_seen_file(SeenFiles& seen_files, const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  SeenFile now;
  // A folder is reported as unchanged and never recorded. For anything that is not a regular file,
  // the size stays at its default.
  if (!error && fs::is_directory(status)) return false;
  if (!error) now.modified = fs::last_write_time(path, error);
  if (!error && fs::is_regular_file(status)) now.size = fs::file_size(path, error);
  if (error) {
    // Gone or unreadable: counted as a change.
    seen_files.erase(path);
    return true;
  }
  // First sight counts as a change. After that only a different time or size does, and the stored
  // pair is replaced.
  auto [at, added] = seen_files.try_emplace(path, now);
  if (added) return true;
  if (at->second == now) return false;
  at->second = now;
  return true;
}

std::optional<fs::path> resolve_git_dir(const fs::path& vault) {
  const fs::path dot_git = vault / ".git";
  std::error_code error;
  const fs::file_status link_status = fs::symlink_status(dot_git, error);
  if (error) return std::nullopt;
  // A link's target is taken as written, with relative targets joined to the vault, and is not
  // followed further.
  if (fs::is_symlink(link_status)) {
    fs::path target = fs::read_symlink(dot_git, error);
    if (error) return std::nullopt;
    return target.is_absolute() ? target : vault / target;
  }
  if (fs::is_directory(link_status)) return dot_git;
  if (!fs::is_regular_file(link_status)) return std::nullopt;
  // A `.git` file is read non-blocking, as a regular file only and at most kGitFileLimit bytes.
  // Anything larger or not UTF-8 yields no git dir.
  ReadOptions options;
  options.non_blocking = true;
  options.regular_only = true;
  options.at_most = kGitFileLimit;
  auto bytes = read_file(dot_git, options);
  if (!bytes || bytes->size() > kGitFileLimit || !text::is_utf8(*bytes)) return std::nullopt;
  std::string_view line(*bytes);
  // Only the first line counts. Its CR is removed only when an LF follows, and a file without an
  // LF is taken whole.
  if (auto end = line.find('\n'); end != std::string_view::npos) {
    line = line.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  constexpr std::string_view kPrefix = "gitdir:";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  const std::string_view named = text::trim_white_space(line.substr(kPrefix.size()));
  // "gitdir:" alone names nothing; taken as the vault folder it would
  // silence every change in the vault.
  if (named.empty()) return std::nullopt;
  fs::path target{std::string(named)};
  // "gitdir: ../repo/.git/worktrees/v" gives the vault joined with that relative path, unresolved.
  return target.is_absolute() ? target : vault / target;
}

void handle_vault_fs_event(VaultEventHandler& handler, platform::FsNotification notification) {
  if (!notification) {
    log::warn(kWatcherLogTarget, "Vault watcher event failed: {}", notification.error());
    // The lost changes are unknown: both caches read the whole vault again.
    vault_changes::mark_vault_all_changed(handler.vault_path);
    return;
  }
  const platform::FsEvent& event = *notification;
  // Pure access notices never reach the caches or the page.
  if (event.kind == platform::FsEventKind::Access) return;

  std::vector<fs::path> kept;
  for (const fs::path& path : event.paths) {
    if (dropped_by_name(handler, path)) continue;
    if (!kept_by_kind(handler.seen_files, event, path)) continue;
    kept.push_back(path);
  }
  // When every path was filtered out, neither the caches nor the page hear of the event.
  if (kept.empty()) return;

  vault_changes::mark_vault_paths_changed(handler.vault_path, kept);

  VaultChangedPayload payload;
  payload.vault_path = paths::path_to_text(handler.vault_path);
  payload.paths.reserve(kept.size());
  for (const fs::path& path : kept) {
    payload.paths.push_back(paths::path_to_text(path));
    // A self path is the same text as its entry in `paths`.
    if (is_self_write(path)) payload.self_paths.push_back(payload.paths.back());
  }
  if (!handler.app) return;
  if (auto sent = handler.app->emit_all(kVaultChangedEvent, json::write_compact(payload)); !sent) {
    log::warn(kWatcherLogTarget, "Failed to emit vault watcher event: {}", sent.error());
  }
}

Status check_watchable_folder(std::string_view path) {
  if (path.empty()) return fail(std::string(kVaultPathRequired));
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(std::string(path)), error);
  if (error || !fs::is_directory(status)) return fail("Vault path is not a directory: " + std::string(path));
  return {};
}

Status watch_vault(platform::AppHandle& app, platform::Managed<VaultWatcherState>& state, std::string_view window_label,
                   std::string_view path) {
  if (auto checked = check_watchable_folder(path); !checked) return checked;
  // The state lock is held through watcher creation, so concurrent calls for one vault end with a
  // single entry.
  auto guard = state.lock();
  if (guard.poisoned()) return fail(std::string(kStateLockFailed));

  for (VaultWatcherEntry& entry : guard->entries) {
    if (same_vault_spelling(entry.vault_path, path)) {
      entry.window_labels.emplace(window_label);
      return {};
    }
  }

  const fs::path vault{std::string(path)};
  auto handler = std::make_shared<VaultEventHandler>();
  handler->app = &app;
  handler->vault_path = vault;
  // The git dir is resolved once per watcher. The callback holds its own pointer to the handler,
  // which keeps the handler and its seen-file cache alive as long as the callback is held.
  handler->git_dir = resolve_git_dir(vault);
  platform::FileWatcherOptions options;
  options.unwatched_folder_names = unreported_folder_names();
  auto watcher = platform::FileWatcher::create(
      [handler](platform::FsNotification notification) { handle_vault_fs_event(*handler, std::move(notification)); },
      std::move(options));
  // On any failure from here, no entry is stored and no doctor sweep starts.
  if (!watcher) return fail("Failed to create vault watcher: " + watcher.error());
  if (auto watching = (*watcher)->watch(vault, true); !watching) {
    return fail("Failed to watch " + std::string(path) + ": " + watching.error());
  }

  // An injected sweep starter replaces the doctor thread when set.
  if (guard->start_doctor_sweep) {
    guard->start_doctor_sweep(app, vault);
  } else {
    vault_doctor::spawn_doctor_sweep_thread(app, vault);
  }
  guard->entries.push_back(VaultWatcherEntry{std::move(*watcher), vault, {std::string(window_label)}});
  return {};
}

Status stop_watching_vault(platform::Managed<VaultWatcherState>& state, std::string_view window_label) {
  // Watchers stop (and their threads are joined) once the list's lock is
  // given back.
  std::vector<VaultWatcherEntry> stopped;
  {
    auto guard = state.lock();
    if (guard.poisoned()) return fail(std::string(kStateLockFailed));
    auto& entries = guard->entries;
    for (auto it = entries.begin(); it != entries.end();) {
      // The label is taken off every entry it is on; a label found on none still succeeds.
      it->window_labels.erase(std::string(window_label));
      if (it->window_labels.empty()) {
        stopped.push_back(std::move(*it));
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  return {};
}

}  // namespace brelto::vault_watcher
