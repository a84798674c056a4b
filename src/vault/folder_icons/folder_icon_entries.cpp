/*
 * Validates folder keys and edits one vault's folder icon table. Each edit takes the vault's
 * process-wide mutex, reads the whole table, changes it in memory and writes it back while still
 * holding the lock. Setting an icon checks its key strictly. Renaming and removing only normalise
 * their keys; they return success without touching the file when the key is empty or no entry
 * matches.
 */
#include "vault/folder_icons/folder_icon_entries.hpp"

#include <map>
#include <mutex>
#include <vector>

#include "paths/path_key.hpp"
#include "text/unicode.hpp"
#include "vault/folder_icons/folder_icons_file.hpp"

namespace brelto::vault {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOutsideRoot = "Folder path must stay inside the vault root";

// One lock per vault folder (as spelled), held across read, change, write.
std::mutex& vault_icons_lock(const fs::path& vault) {
  // Entries are never removed from this map, and map nodes keep their addresses, so the returned
  // reference stays valid after `table_lock` is released.
  static std::mutex table_lock;
  static std::map<std::string, std::mutex> locks;
  std::lock_guard guard(table_lock);
  return locks[paths::normalize_path_key(vault.string())];
}

bool looks_absolute(std::string_view key) {
  if (!key.empty() && key.front() == '/') return true;
  // A drive letter, a colon and a separator ("C:/Notes"); "C:notes" is a
  // plain name here.
  return key.size() >= 3 && key[1] == ':' && key[2] == '/' &&
         ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z'));
}

bool has_parent_component(std::string_view key) {
  std::size_t start = 0;
  // `<=` also visits an empty last component. "a/../b" is refused, while "a..b" and "..a" are
  // plain names.
  while (start <= key.size()) {
    std::size_t end = key.find('/', start);
    if (end == std::string_view::npos) end = key.size();
    if (key.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// `key` is `folder` or lies below it, by whole names.
bool under_folder(std::string_view key, std::string_view folder) {
  // Matches by whole names: "Notes" covers "Notes" and "Notes/Daily" but not "Notes2".
  return key == folder || (key.size() > folder.size() && key.starts_with(folder) && key[folder.size()] == '/');
}

}  // namespace

Result<std::string> folder_icon_key(std::string_view folder) {
  const std::string_view trimmed = text::trim_white_space(folder);
  if (trimmed.empty()) return fail("Folder path cannot be empty");
  if (trimmed.front() == '/' || trimmed.front() == '\\') return fail(std::string(kOutsideRoot));
  std::string key = paths::normalize_relative_path(trimmed);
  // This catches drive-letter forms and ".." components that are still present after normalising,
  // such as "C:/Notes" or "a/../b".
  if (looks_absolute(key) || has_parent_component(key)) return fail(std::string(kOutsideRoot));
  return key;
}

Status set_folder_icon_entry(const fs::path& vault, std::string_view folder, const std::optional<std::string>& icon) {
  auto checked = folder_icon_key(folder);
  if (!checked) return fail(std::move(checked).error());
  const std::string& key = *checked;

  // The guard lasts until the write returns, so another call for the same vault cannot read the
  // table between this read and this write.
  std::lock_guard guard(vault_icons_lock(vault));
  FolderIconTable table = read_vault_folder_icons(vault);
  // The stored icon name is trimmed.
  const std::string_view name = icon ? text::trim_white_space(*icon) : std::string_view{};
  if (!name.empty()) {
    table.insert_or_assign(key, std::string(name));
  } else {
    table.erase(key);
  }
  return write_folder_icons(vault, table);
}

Status rename_folder_icon_entries(const fs::path& vault, std::string_view old_folder, std::string_view new_folder) {
  const std::string old_key = paths::normalize_relative_path(old_folder);
  const std::string new_key = paths::normalize_relative_path(new_folder);
  // An empty old key, or a rename to the same key, succeeds at once without reading the file.
  if (old_key.empty() || old_key == new_key) return {};

  std::lock_guard guard(vault_icons_lock(vault));
  FolderIconTable table = read_vault_folder_icons(vault);
  std::vector<std::string> moving;
  // Matching keys are collected before any of them is moved, so the table does not change while it
  // is being iterated.
  for (const auto& [key, icon] : table) {
    if (under_folder(key, old_key)) moving.push_back(key);
  }
  if (moving.empty()) return {};
  for (const std::string& key : moving) {
    auto node = table.extract(key);
    // The suffix keeps its separator: moving "A" to "B" turns "A/x" into "B/x".
    std::string target = new_key + key.substr(old_key.size());
    // An icon already stored under the target key is overwritten by the moved one.
    table.insert_or_assign(std::move(target), std::move(node.mapped()));
  }
  return write_folder_icons(vault, table);
}

Status remove_folder_icon_entries(const fs::path& vault, std::string_view folder) {
  const std::string key = paths::normalize_relative_path(folder);
  if (key.empty()) return {};

  std::lock_guard guard(vault_icons_lock(vault));
  FolderIconTable table = read_vault_folder_icons(vault);
  // If nothing matched, the file is left untouched rather than rewritten.
  const auto removed = std::erase_if(table, [&](const auto& entry) { return under_folder(entry.first, key); });
  if (removed == 0) return {};
  return write_folder_icons(vault, table);
}

}  // namespace brelto::vault
