/*
 * Chooses which configuration root a file is written under and which existing copy is read.
 * select_config_root walks the roots in order and takes the first place where the file already
 * opens for writing or, when absent, where its folder passes the write probe; when none qualifies
 * it falls back to the first root. resolve_app_config_read_paths moves the write target's root to
 * the front and returns the first candidate that exists, so reads look at the write target before
 * the other root.
 */
#include "app_config/resolve.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "app_config/config_roots.hpp"
#include "app_config/probe.hpp"

namespace brelto::app_config {
namespace {

namespace fs = std::filesystem;

bool has_metadata(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// Opens for writing without creating or truncating; a folder fails here.
// O_NONBLOCK keeps a FIFO from stalling the choice.
bool opens_for_writing(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

fs::path select_config_root(std::span<const fs::path> roots, std::string_view file) {
  for (const fs::path& root : roots) {
    fs::path candidate = namespaced_config_path(root, file);
    // A missing file sends the probe to its folder, which creates the namespace folder; choosing a
    // root can therefore leave that folder behind.
    const bool usable =
        has_metadata(candidate) ? opens_for_writing(candidate) : probe_dir_writable(candidate.parent_path());
    if (usable) return candidate;
  }
  // On success app_config_roots always holds at least the preferred root; an empty span yields an
  // empty path.
  if (roots.empty()) return {};
  // Example: both roots fail, so the file under the first root is returned even though it cannot
  // be written.
  return namespaced_config_path(roots.front(), file);
}

Result<fs::path> resolve_app_config_file(std::string_view file) {
  auto roots = app_config_roots();
  if (!roots) return fail(roots.error());
  return select_config_root(*roots, file);
}

Result<fs::path> resolve_app_config_read_paths(std::string_view file) {
  auto roots = app_config_roots();
  if (!roots) return fail(roots.error());
  const fs::path target = select_config_root(*roots, file);

  std::vector<fs::path> order = *roots;
  const auto writes_here = std::find_if(order.begin(), order.end(), [&](const fs::path& root) {
    return same_config_path(namespaced_config_path(root, file), target);
  });
  // Rotating moves only the matched root to the front and keeps the rest in order: {A, B} with the
  // target under B becomes {B, A}.
  if (writes_here != order.end()) std::rotate(order.begin(), writes_here, writes_here + 1);

  for (const fs::path& root : order) {
    fs::path candidate = namespaced_config_path(root, file);
    if (has_metadata(candidate)) return candidate;
  }
  // When no copy exists, the path under the first root of the reordered list is returned, which is
  // the write target's root whenever one matched.
  return namespaced_config_path(order.front(), file);
}

}  // namespace brelto::app_config
