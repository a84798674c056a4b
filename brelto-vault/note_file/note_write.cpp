/*
 * Puts note text on disk through atomic replacement, with three entry points of rising strictness.
 * `write_note_atomically` only rejects NUL paths. `save_note_checked` creates missing folders,
 * checks the target, runs the write tripwire on large texts and retries writes denied by
 * permission. `create_note_file` stamps identity frontmatter and refuses to overwrite. All three
 * rewrite the path with `verbatim_path_backslashes` before writing, while error messages name the
 * path as the caller gave it.
 */
#include "note_file/note_write.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "base/atomic_file.hpp"
#include "note_file/note_identity.hpp"
#include "note_file/note_read.hpp"
#include "note_file/tripwire.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"

namespace brelto::note_file {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Four waits allow up to five write attempts, with at most 375 ms of waiting in total.
constexpr std::array kRetryWaits{25ms, 50ms, 100ms, 200ms};

std::error_code os_error(int err) { return {err, std::system_category()}; }

fs::path path_to_write(const fs::path& path) { return fs::path(paths::verbatim_path_backslashes(path.native())); }

// Creates the missing folders above the note.
std::error_code ensure_parent(const fs::path& write_path) {
  // A bare file name is written into the current folder, which needs no creation.
  if (!write_path.has_parent_path()) return {};
  struct stat st {};
  // Any stat success skips creation, even when the parent is not a directory. In that case the
  // write itself then fails.
  if (::stat(write_path.parent_path().c_str(), &st) == 0) return {};
  std::error_code ec;
  fs::create_directories(write_path.parent_path(), ec);
  return ec;
}

// Only these two errors in the system category lead to a retry; every other error fails at once.
bool access_denied(std::error_code error) {
  return error.category() == std::system_category() && (error.value() == EACCES || error.value() == EPERM);
}

}  // namespace

Status check_note_target(const fs::path& write_path, const fs::path& caller_path) {
  struct stat st {};
  if (write_path.has_parent_path() && ::stat(write_path.parent_path().c_str(), &st) != 0) {
    return fail("Parent directory does not exist: " + write_path.parent_path().string());
  }
  // Read-only means no write bit for owner, group or others (mask 0222). A missing file passes,
  // since the write creates it.
  if (::stat(write_path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) {
    return fail("File is read-only: " + caller_path.string());
  }
  return {};
}

std::string note_write_error(std::string_view verb, const fs::path& caller_path, std::error_code error) {
  // Comparing with an errc goes through error_code's equivalence, so a matching error from another
  // category is also caught.
  if (error == std::errc::invalid_argument) {
    return "Failed to " + std::string(verb) +
           " note: the path is invalid on this platform. Rename the note or move it to a valid folder, then try "
           "again. Path: " +
           caller_path.string();
  }
  return "Failed to " + std::string(verb) + " " + caller_path.string() + ": " + error.message();
}

tl::expected<void, std::error_code> write_note_atomically(const fs::path& path, std::string_view text) {
  if (paths::has_nul(path)) return tl::unexpected(os_error(EINVAL));
  return write_file_atomically(path_to_write(path), text);
}

Status save_note_checked(const fs::path& path, std::string_view text) {
  if (paths::has_nul(path)) return fail(note_write_error("save", path, os_error(EINVAL)));
  const fs::path target = path_to_write(path);
  if (std::error_code ec = ensure_parent(target)) return fail(note_write_error("save", path, ec));
  if (auto checked = check_note_target(target, path); !checked) return checked;
  // Below the floor, `check_write_tripwire` would return none anyway, so the old note is not read.
  // An unreadable or missing note counts as having no old text.
  if (text.size() >= kTripwireSizeFloor) {
    const auto old_text = read_note_text(target);
    const std::optional<std::string_view> old_view =
        old_text ? std::optional<std::string_view>(*old_text) : std::nullopt;
    if (auto refusal = check_write_tripwire(old_view, text)) return fail(tripwire_error_text(*refusal));
  }
  for (std::size_t attempt = 0;; ++attempt) {
    auto written = write_file_atomically(target, text);
    if (written) return {};
    // The attempt number indexes `kRetryWaits`. On the fifth try the attempt equals its size, so
    // the loop fails here instead of indexing past the end.
    if (!access_denied(written.error()) || attempt == kRetryWaits.size()) {
      return fail(note_write_error("save", path, written.error()));
    }
    std::this_thread::sleep_for(kRetryWaits[attempt]);
  }
}

Status create_note_file(const fs::path& path, std::string_view text) {
  if (paths::has_nul(path)) return fail(note_write_error("create", path, os_error(EINVAL)));
  // The text is stamped before the checks, so the tripwire measures the exact bytes that get
  // written.
  const std::string stamped = stamp_new_note_frontmatter(text);
  const fs::path target = path_to_write(path);
  if (std::error_code ec = ensure_parent(target)) return fail(note_write_error("create", path, ec));
  if (auto checked = check_note_target(target, path); !checked) return checked;
  // With no old text, the limits apply without the allowance of twice the old figures.
  if (auto refusal = check_write_tripwire(std::nullopt, stamped)) return fail(tripwire_error_text(*refusal));
  AtomicWriteOptions options;
  // With `must_not_exist`, the write fails with `file_exists` rather than replace a note that
  // appeared in the meantime.
  options.must_not_exist = true;
  auto written = write_file_atomically(target, stamped, options);
  if (written) return {};
  if (written.error() == std::errc::file_exists) return fail("File already exists: " + path.string());
  return fail(note_write_error("create", path, written.error()));
}

}  // namespace brelto::note_file
