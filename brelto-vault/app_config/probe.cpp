/*
 * Creates missing folders with mode 0700 and proves a folder writable by creating and removing one
 * uniquely named file. create_private_folders finds the nearest existing ancestor with stat, then
 * makes each missing level from the top down. probe_dir_writable calls it first, then creates its
 * file with O_EXCL under a name built from the process id and an atomic counter, so two probes in
 * one process never use the same name.
 */
#include "app_config/probe.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace brelto::app_config {
namespace {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> g_probe_counter{0};

bool is_folder(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool create_private_folders(const fs::path& folder) {
  fs::path p = folder;
  // For "/a/b/" the file name is empty; stepping to "/a/b" keeps the walk from counting the same
  // folder twice.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();

  // Walk up to the nearest existing ancestor, then create downwards.
  std::vector<fs::path> missing;
  while (!p.empty()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      // An existing ancestor that is not a folder makes creation impossible.
      if (!S_ISDIR(st.st_mode)) return false;
      break;
    }
    // Any failure other than "does not exist", such as EACCES, ends the attempt.
    if (errno != ENOENT) return false;
    missing.push_back(p);
    fs::path parent = p.parent_path();
    // At "/" the parent equals the path itself; a relative path instead ends by becoming empty.
    if (parent == p) break;
    p = std::move(parent);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted, since the folder may have appeared meanwhile; the final is_folder check
    // still decides.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return is_folder(folder);
}

bool probe_dir_writable(const fs::path& folder) {
  if (!create_private_folders(folder)) return false;
  // Relaxed order suffices: only the uniqueness of the number matters.
  const std::uint64_t n = g_probe_counter.fetch_add(1, std::memory_order_relaxed);
  const fs::path probe =
      folder / (".brelto-write-probe-" + std::to_string(::getpid()) + "-" + std::to_string(n));
  // O_EXCL fails when the name already exists, so an existing file is never opened or truncated.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace brelto::app_config
