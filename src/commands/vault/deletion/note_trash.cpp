/*
 * Removes note files from disk, either one at a time with a checked result or as a batch that logs
 * and skips failures. Each path is marked with the vault watcher as the app's own change just
 * before its removal, and that mark is made even when the removal then fails.
 */
#include "commands/vault/deletion/note_trash.hpp"


#include <string_view>
#include <system_error>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "log/log.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTrashTarget = "brelto_lib::vault::trash";

}  // namespace

Result<std::string> trash_note_file(const fs::path& path) {
  const std::string text = path.string();
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // A status error, such as a parent folder that cannot be read, is reported as a missing file.
  if (error || !fs::exists(status)) return fail(fmt::format("File does not exist: {}", text));
  if (!fs::is_regular_file(status)) return fail(fmt::format("Path is not a file: {}", text));

  vault_watcher::mark_self_write(path);
  // remove_file returns an error code that is true on failure, so this branch is the failure path.
  if (auto removed = remove_file(path)) return fail(fmt::format("Failed to delete {}: {}", text, removed.message()));
  log::info(kTrashTarget, "Permanently deleted note: {}", text);
  return text;
}

std::vector<std::string> trash_note_files(const std::vector<std::string>& paths) {
  std::vector<std::string> deleted;
  for (const auto& path : paths) {
    std::error_code error;
    // Unlike trash_note_file, a batch entry that exists but is not a regular file is not refused
    // here; it goes straight to remove_file.
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
      log::warn(kTrashTarget, "File does not exist, skipping: {}", path);
      continue;
    }
    vault_watcher::mark_self_write(path);
    if (auto removed = remove_file(path)) {
      log::warn(kTrashTarget, "Failed to delete {}: {}", path, removed.message());
      continue;
    }
    log::info(kTrashTarget, "Permanently deleted note: {}", path);
    deleted.push_back(path);
  }
  return deleted;
}

}  // namespace brelto::commands
