#include "vault/cache/stamp_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "paths/name_case.hpp"
#include "paths/path_key.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault/cache/vault_folder_check.hpp"
#include "vault/entries/file_kind.hpp"
#include "vault/scan/walk_rules.hpp"

namespace brelto::vault::cache {

namespace {

namespace fs = std::filesystem;

struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

enum class ChildKind { file, folder, link };

struct Child {
  std::string name;
  ChildKind kind = ChildKind::file;
  StampMetadata metadata{};  // files only
};

StampMetadata metadata_of(const struct stat& info) {
  return StampMetadata{static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                       static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

bool is_dot_name(std::string_view name) { return !name.empty() && name.front() == '.'; }

// Whether a file of this name could be recorded at all; saves the metadata
// call for every attachment.
bool may_be_note(std::string_view name) {
  return !is_dot_name(name) && vault::file_kind_for_path(fs::path(name)) == vault::file_kind::markdown;
}

struct DirCloser {
  void operator()(DIR* stream) const { ::closedir(stream); }
};

// The folder's entries the walk cares about, in listing order. Files are
// stamped here from the open folder (no path lookup per file). The folder is
// closed before anything below it is opened, so open descriptors do not grow
// with the depth.
bool list_folder(const fs::path& folder, FolderId& id, std::vector<Child>& children) {
  std::unique_ptr<DIR, DirCloser> stream(::opendir(folder.c_str()));
  if (!stream) return false;
  const int folder_fd = ::dirfd(stream.get());
  struct stat self {};
  if (::fstat(folder_fd, &self) != 0) return false;
  id = FolderId{self.st_dev, self.st_ino};
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    Child child;
    struct stat info {};
    switch (entry->d_type) {
      case DT_DIR: child.kind = ChildKind::folder; break;
      case DT_LNK: child.kind = ChildKind::link; break;
      case DT_REG:
        if (!may_be_note(name) || ::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode)) continue;
        child.metadata = metadata_of(info);
        break;
      case DT_UNKNOWN:
        if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
          child.kind = ChildKind::folder;
        } else if (S_ISLNK(info.st_mode)) {
          child.kind = ChildKind::link;
        } else if (S_ISREG(info.st_mode) && may_be_note(name)) {
          child.metadata = metadata_of(info);
        } else {
          continue;
        }
        break;
      default: continue;  // FIFOs, sockets, devices
    }
    if (child.kind == ChildKind::folder && is_dot_name(name)) continue;
    if (!vault::listable_name(folder, name)) continue;
    child.name.assign(name);
    children.push_back(std::move(child));
  }
  return true;
}

std::optional<std::string> canonical_text(const fs::path& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// What one walk carries down: where the vault ends, how its names compare,
// and what it has found.
struct StampWalkState {
  const fs::path& root;
  vault::VaultBounds bounds;
  paths::NameCase name_case;
  VisitedFolders& visited;
  NoteStampTable& table;
};

// `ancestors` holds the folders from the walk's start down to `folder`'s
// parent. Real folders already on it (a bind mount of an ancestor) are not
// entered again; links are governed by the visited set alone.
void walk_folder(StampWalkState& walk, const fs::path& folder, bool through_link, std::vector<FolderId>& ancestors) {
  std::vector<Child> children;
  FolderId id;
  if (!list_folder(folder, id, children)) return;
  if (!through_link) {
    for (const FolderId& ancestor : ancestors) {
      if (ancestor == id) return;
    }
  }
  ancestors.push_back(id);
  for (const Child& child : children) {
    const fs::path path = folder / child.name;
    switch (child.kind) {
      case ChildKind::file:
        record_note_stamp(walk.table, walk.root, path, child.name, child.metadata, walk.name_case);
        break;
      case ChildKind::folder:
        walk_folder(walk, path, false, ancestors);
        break;
      case ChildKind::link: {
        // Only links that stay inside the vault count, as for the note commands.
        auto canonical = walk.bounds.resolve_link(path);
        if (!canonical) break;
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0) break;
        if (S_ISDIR(target.st_mode)) {
          if (!walk.visited.insert(std::move(*canonical)).second) break;
          walk_folder(walk, path, true, ancestors);
        } else if (S_ISREG(target.st_mode)) {
          record_note_stamp(walk.table, walk.root, path, child.name, metadata_of(target), walk.name_case);
        }
        break;
      }
    }
  }
  ancestors.pop_back();
}

}  // namespace

void record_note_stamp(NoteStampTable& table, const fs::path& root, const fs::path& file, std::string_view name,
                       const StampMetadata& metadata, paths::NameCase name_case) {
  if (is_dot_name(name)) return;
  if (vault::file_kind_for_path(file) != vault::file_kind::markdown) return;
  auto relative = paths::vault_relative_path(root, file);
  if (!relative) return;
  if (metadata.mtime_seconds < 0) return;
  const FileStamp stamp{metadata.size, static_cast<std::uint64_t>(metadata.mtime_seconds) * 1000000000ULL +
                                           static_cast<std::uint64_t>(metadata.mtime_nanoseconds)};
  std::string key = note_key(*relative, name_case);
  table.insert_or_assign(std::move(key), NoteStampItem{std::move(*relative), stamp});
}

void walk_stamp_folder(const fs::path& root, const fs::path& folder, paths::NameCase name_case,
                       VisitedFolders& visited, NoteStampTable& table) {
  StampWalkState walk{root, vault::VaultBounds(root), name_case, visited, table};
  std::vector<FolderId> ancestors;
  walk_folder(walk, folder, false, ancestors);
}

Result<NoteStampTable> walk_vault_stamps(const fs::path& vault, paths::NameCase name_case) {
  if (auto checked = check_vault_folder(vault); !checked) return tl::unexpected(checked.error());
  VisitedFolders visited;
  if (auto canonical = canonical_text(vault)) visited.insert(std::move(*canonical));
  NoteStampTable table;
  walk_stamp_folder(vault, vault, name_case, visited, table);
  return table;
}

Result<NoteStampTable> walk_vault_stamps(const fs::path& vault) {
  return walk_vault_stamps(vault, paths::folder_name_case(vault));
}

StampMap stamp_map(const NoteStampTable& table) {
  StampMap stamps;
  for (const auto& [key, item] : table) stamps.emplace_hint(stamps.end(), key, item.stamp);
  return stamps;
}

}  // namespace brelto::vault::cache
