#include "paths/name_case.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace brelto::paths {
namespace {

namespace fs = std::filesystem;

// Every ASCII letter in the other case; the name itself when it has none.
std::string swapped_case(std::string_view name) {
  std::string swapped(name);
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return swapped;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// `name` in the folder open as `folder_fd` (its metadata `own`) looked up
// with its case swapped; none when the name has no letter or the lookup
// fails for another reason than a missing name.
std::optional<NameCase> probe_name(int folder_fd, std::string_view name, const struct stat& own) {
  const std::string swapped = swapped_case(name);
  if (swapped == name) return std::nullopt;
  struct stat other {};
  if (::fstatat(folder_fd, swapped.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return NameCase::exact;
    return std::nullopt;
  }
  return same_file(own, other) ? NameCase::folded : NameCase::exact;
}

struct DirCloser {
  void operator()(DIR* stream) const { ::closedir(stream); }
};

// The first entry of the folder whose name has a letter decides.
std::optional<NameCase> probe_entries(const fs::path& folder) {
  std::unique_ptr<DIR, DirCloser> stream(::opendir(folder.c_str()));
  if (!stream) return std::nullopt;
  const int folder_fd = ::dirfd(stream.get());
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat own {};
    if (::fstatat(folder_fd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (auto found = probe_name(folder_fd, name, own)) return found;
  }
  return std::nullopt;
}

// The folder's own name in its parent, then the parent's, up to where the
// device changes (a parent on another device has its own rule).
std::optional<NameCase> probe_ancestors(fs::path folder) {
  struct stat own {};
  if (::stat(folder.c_str(), &own) != 0) return std::nullopt;
  while (folder.has_relative_path()) {
    const fs::path parent = folder.parent_path();
    std::unique_ptr<DIR, DirCloser> stream(::opendir(parent.c_str()));
    if (!stream) return std::nullopt;
    struct stat parent_info {};
    if (::fstat(::dirfd(stream.get()), &parent_info) != 0 || parent_info.st_dev != own.st_dev) return std::nullopt;
    if (auto found = probe_name(::dirfd(stream.get()), folder.filename().native(), own)) return found;
    folder = parent;
    own = parent_info;
  }
  return std::nullopt;
}

std::optional<std::string> canonical_text(const fs::path& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// The probe of a folder given by its canonical path.
std::optional<NameCase> probe_canonical(const fs::path& canonical) {
  if (auto found = probe_entries(canonical)) return found;
  return probe_ancestors(canonical);
}

struct Remembered {
  std::mutex mutex;
  std::map<std::string, NameCase, std::less<>> rules;
};

Remembered& remembered() {
  static Remembered instance;
  return instance;
}

}  // namespace

std::optional<NameCase> probe_name_case(const fs::path& folder) {
  const auto canonical = canonical_text(folder);
  if (!canonical) return std::nullopt;
  return probe_canonical(*canonical);
}

NameCase folder_name_case(const fs::path& folder) {
  const auto canonical = canonical_text(folder);
  if (!canonical) return NameCase::exact;
  Remembered& memory = remembered();
  {
    std::lock_guard lock(memory.mutex);
    if (auto found = memory.rules.find(*canonical); found != memory.rules.end()) return found->second;
  }
  // Probed outside the lock: a slow disk must not hold up other vaults.
  const auto probed = probe_canonical(*canonical);
  if (!probed) return NameCase::exact;
  std::lock_guard lock(memory.mutex);
  return memory.rules.emplace(*canonical, *probed).first->second;
}

}  // namespace brelto::paths
