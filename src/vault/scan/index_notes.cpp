#include "vault/scan/index_notes.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "paths/path_text.hpp"
#include "vault/scan/index_paths.hpp"
#include "vault/scan/vault_walk.hpp"

namespace brelto::vault {
namespace {

std::uint64_t nanoseconds(const struct statx_timestamp& time) {
  if (time.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u + time.tv_nsec;
}

std::optional<IndexNoteFile> index_note_file(std::filesystem::path path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return std::nullopt;
  if (!S_ISREG(info.stx_mode)) return std::nullopt;
  IndexNoteFile note;
  if ((info.stx_mask & STATX_BTIME) != 0 && info.stx_btime.tv_sec >= 0) note.created_ns = nanoseconds(info.stx_btime);
  note.path = std::move(path);
  note.modified_ns = nanoseconds(info.stx_mtime);
  note.size = info.stx_size;
  return note;
}

}  // namespace

std::vector<IndexNoteFile> scan_notes_for_index(const std::filesystem::path& vault, bool hide_git_ignored) {
  std::vector<std::filesystem::path> candidates;
  walk_vault_files(vault, WalkLinks::ignore, [&candidates](const std::filesystem::path& file) {
    if (paths::has_md_extension(file)) candidates.push_back(file);
  });
  std::vector<IndexNoteFile> notes;
  for (auto& path : collect_index_paths(vault, std::move(candidates), hide_git_ignored)) {
    if (auto note = index_note_file(std::move(path))) notes.push_back(std::move(*note));
  }
  return notes;
}

}  // namespace brelto::vault
