// The vault walk over POSIX directory streams: each folder is listed whole
// and closed before its entries are looked at, so the number of open
// descriptors does not grow with the depth of the vault.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "vault/scan/vault_walk.hpp"
#include "vault/scan/walk_rules.hpp"

namespace brelto::vault {
namespace {

struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

struct Child {
  std::string name;
  bool is_folder = false;
  FolderId id{};
};

struct Frame {
  std::filesystem::path path;
  FolderId id{};
  std::vector<Child> children;
  std::size_t next = 0;
};

// The entry's kind as the walk sees it; false when it is dropped.
bool classify(const std::filesystem::path& folder, int folder_fd, const dirent& entry, WalkLinks links,
              const VaultBounds& bounds, Child& child) {
  const int flags = links == WalkLinks::follow ? 0 : AT_SYMLINK_NOFOLLOW;
  // A plain file needs no metadata to be told apart: links and unknown types
  // do, and folders for their identity.
  if (entry.d_type == DT_REG) {
    child.is_folder = false;
    return true;
  }
  struct stat info {};
  bool is_link = entry.d_type == DT_LNK;
  // The entry's own metadata is what the walk needs unless a link is to be
  // followed: it is not asked for twice.
  bool have_info = false;
  if (entry.d_type == DT_UNKNOWN) {
    if (::fstatat(folder_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    is_link = S_ISLNK(info.st_mode);
    have_info = flags == AT_SYMLINK_NOFOLLOW || !is_link;
  }
  if (is_link && !bounds.link_stays_inside(folder / entry.d_name)) return false;
  if (links == WalkLinks::ignore && entry.d_type != DT_DIR && entry.d_type != DT_UNKNOWN) {
    child.is_folder = false;
    return true;
  }
  if (!have_info && ::fstatat(folder_fd, entry.d_name, &info, flags) != 0) return false;
  if (S_ISDIR(info.st_mode)) {
    child.is_folder = true;
    child.id = FolderId{info.st_dev, info.st_ino};
    return true;
  }
  child.is_folder = false;
  return links == WalkLinks::ignore || S_ISREG(info.st_mode);
}

// The entries of one folder that the walk keeps, in listing order; empty
// when the folder cannot be listed.
std::vector<Child> list_folder(const std::filesystem::path& folder, WalkLinks links, WalkDotEntries dots,
                               const VaultBounds& bounds) {
  std::vector<Child> children;
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) return children;
  const int folder_fd = ::dirfd(stream);
  while (const dirent* entry = ::readdir(stream)) {
    const char* name = entry->d_name;
    if (name[0] == '.') {
      // "." and ".." are never entries of the walk.
      const bool self_or_parent = name[1] == '\0' || (name[1] == '.' && name[2] == '\0');
      if (dots == WalkDotEntries::skip || self_or_parent) continue;
      if (dots == WalkDotEntries::enter_except_git && std::string_view(name) == ".git") continue;
    }
    Child child;
    if (!classify(folder, folder_fd, *entry, links, bounds, child)) continue;
    if (!listable_name(folder, entry->d_name)) continue;
    child.name = entry->d_name;
    children.push_back(std::move(child));
  }
  ::closedir(stream);
  return children;
}

// The walk itself; `take` receives each file's path as text.
template <class Take>
void walk_kept_files(const std::filesystem::path& root, WalkLinks links, WalkDotEntries dots, Take&& take) {
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;

  const VaultBounds bounds(root);
  std::vector<Frame> stack;
  stack.push_back(Frame{root, FolderId{info.st_dev, info.st_ino}, list_folder(root, links, dots, bounds)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.children.size()) {
      stack.pop_back();
      continue;
    }
    Child& child = frame.children[frame.next++];
    // The folder joined with the name as `/` joins them, without splitting
    // the result into its components, which a file's path does not need.
    std::string joined = frame.path.native();
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += child.name;
    if (!child.is_folder) {
      take(std::move(joined));
      continue;
    }
    std::filesystem::path path(std::move(joined));
    bool on_path = false;
    for (const Frame& ancestor : stack) on_path = on_path || ancestor.id == child.id;
    if (on_path) continue;
    const FolderId id = child.id;
    std::vector<Child> grandchildren = list_folder(path, links, dots, bounds);
    // `frame` and `child` may move with the stack from here on.
    stack.push_back(Frame{std::move(path), id, std::move(grandchildren)});
  }
}

}  // namespace

void walk_vault_files(const std::filesystem::path& root, WalkLinks links,
                      const std::function<void(const std::filesystem::path&)>& visit, WalkDotEntries dots) {
  walk_kept_files(root, links, dots, [&visit](std::string&& path) { visit(std::filesystem::path(std::move(path))); });
}

std::vector<std::string> vault_file_paths(const std::filesystem::path& root, WalkLinks links, WalkDotEntries dots) {
  std::vector<std::string> files;
  walk_kept_files(root, links, dots, [&files](std::string&& path) { files.push_back(std::move(path)); });
  return files;
}

}  // namespace brelto::vault
