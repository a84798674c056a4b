#include "vault_changes/vault_changes.hpp"

#include <string_view>
#include <system_error>

#include "search_index/search_index_registry.hpp"
#include "vault/cache/dirty_paths.hpp"

namespace brelto::vault_changes {

namespace fs = std::filesystem;

namespace {

// The path with `.` and `..` taken out below the root only: the root keeps
// the page's spelling (both caches know the vault by it), and the notes get
// the form in which a walk of that root names them.
fs::path tidy_path(const fs::path& root, const fs::path& path) {
  const std::string& root_text = root.native();
  const std::string& text = path.native();
  if (root_text.empty() || text.size() <= root_text.size() || !text.starts_with(root_text)) {
    return path.lexically_normal();
  }
  const bool root_ends_in_slash = root_text.back() == '/';
  if (!root_ends_in_slash && text[root_text.size()] != '/') return path.lexically_normal();
  const fs::path below = fs::path(std::string_view(text).substr(root_text.size())).relative_path().lexically_normal();
  if (below.empty() || below == ".") return root;
  return root / below;
}

// The files below `folder` (links listed, not followed); what cannot be
// read is passed over.
void add_files_below(const fs::path& folder, std::vector<fs::path>& out) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end{}; !error && it != end; it.increment(error)) {
    std::error_code status_error;
    const fs::file_status status = it->symlink_status(status_error);
    if (!status_error && !fs::is_directory(status)) out.push_back(it->path());
  }
}

}  // namespace

void mark_vault_paths_changed(const fs::path& vault_root, const std::vector<fs::path>& paths) {
  if (paths.empty()) return;
  std::vector<fs::path> tidy;
  tidy.reserve(paths.size());
  for (const fs::path& path : paths) tidy.push_back(tidy_path(vault_root, path));
  // The index first, as the watcher does: a search that starts between the
  // two marks refreshes anyway.
  search_index::mark_search_index_stale(vault_root, tidy);
  vault::cache::mark_cache_paths_dirty(vault_root, tidy);
}

void mark_vault_paths_changed(const fs::path& vault_root, const std::vector<std::string>& paths) {
  mark_vault_paths_changed(vault_root, std::vector<fs::path>(paths.begin(), paths.end()));
}

void mark_vault_all_changed(const fs::path& vault_root) {
  search_index::mark_search_index_all_stale(vault_root);
  vault::cache::mark_whole_vault_dirty(vault_root);
}

void mark_vault_folder_moved(const fs::path& vault_root, const fs::path& old_folder, const fs::path& new_folder) {
  std::vector<fs::path> changed{old_folder, new_folder};
  add_files_below(new_folder, changed);
  mark_vault_paths_changed(vault_root, changed);
}

}  // namespace brelto::vault_changes
