#include "vault/scan/index_notes.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/parallel.hpp"
#include "paths/name_case.hpp"
#include "paths/path_text.hpp"
#include "vault/cache/stamp_walk.hpp"
#include "vault/git_ignore/gitignore_presence.hpp"
#include "vault/git_ignore/hide_gitignored.hpp"

namespace brelto::vault {
namespace {

std::uint64_t nanoseconds(const struct statx_timestamp& time) {
  if (time.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u + time.tv_nsec;
}

// Whether each folder (`/`-separated, below the vault) is a real folder all
// the way down from the vault: the stamp walk follows links to folders
// that stay inside the vault, the index does not. Every folder and each of
// its ancestors is looked at once, in parallel.
std::vector<char> real_folders(const std::filesystem::path& vault, const std::vector<std::string_view>& folders) {
  std::unordered_map<std::string_view, char> real;
  for (const std::string_view folder : folders) {
    for (std::size_t slash = 0; slash != std::string_view::npos;) {
      slash = folder.find('/', slash + 1);
      real.emplace(folder.substr(0, slash), 0);
    }
  }
  std::vector<std::pair<const std::string_view, char>*> entries;
  entries.reserve(real.size());
  for (auto& entry : real) entries.push_back(&entry);
  parallel_for(entries.size(), 64, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      struct stat info {};
      const std::filesystem::path folder = vault / std::string(entries[i]->first);
      entries[i]->second = ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
    }
  });
  std::vector<char> verdicts(folders.size(), 1);
  for (std::size_t f = 0; f < folders.size(); ++f) {
    for (std::size_t slash = 0; slash != std::string_view::npos && verdicts[f] != 0;) {
      slash = folders[f].find('/', slash + 1);
      verdicts[f] = real.at(folders[f].substr(0, slash));
    }
  }
  return verdicts;
}

}  // namespace

std::optional<std::uint64_t> note_created_ns(const std::filesystem::path& note) {
  struct statx info {};
  if (::statx(AT_FDCWD, note.c_str(), 0, STATX_BTIME, &info) != 0) return std::nullopt;
  if ((info.stx_mask & STATX_BTIME) == 0 || info.stx_btime.tv_sec < 0) return std::nullopt;
  return nanoseconds(info.stx_btime);
}

std::vector<IndexNoteStamp> scan_index_note_stamps(const std::filesystem::path& vault, bool hide_git_ignored) {
  // One parallel walk that lists and stamps; exact names, so no two notes
  // share a key.
  auto walked = cache::walk_vault(vault, paths::NameCase::exact);
  if (!walked) return {};
  // The notes named `*.md`, each with the folder it lies in (the table is
  // in path order, so a folder's notes mostly come together).
  std::vector<IndexNoteStamp> notes;
  std::vector<std::size_t> folder_of;
  std::vector<std::string_view> folders;
  constexpr std::size_t kTop = SIZE_MAX;
  notes.reserve(walked->table.size());
  folder_of.reserve(walked->table.size());
  for (auto& [key, item] : walked->table) {
    const std::size_t slash = item.relative_path.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(item.relative_path) : std::string_view(item.relative_path).substr(slash + 1);
    if (paths::file_name_extension(name) != std::string_view("md")) continue;
    // The walk's table is dropped on return: its paths are taken, not
    // copied. The folder views point into the taken path (`notes` never
    // grows past its reserve, so its strings stay put).
    notes.push_back(IndexNoteStamp{std::move(item.relative_path), item.stamp.mtime_nanos, item.stamp.size});
    std::size_t folder = kTop;
    if (slash != std::string::npos) {
      const std::string_view parent = std::string_view(notes.back().relative_path).substr(0, slash);
      if (folders.empty() || folders.back() != parent) folders.push_back(parent);
      folder = folders.size() - 1;
    }
    folder_of.push_back(folder);
  }
  const std::vector<char> real = real_folders(vault, folders);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (folder_of[i] != kTop && real[folder_of[i]] == 0) continue;
    if (kept != i) notes[kept] = std::move(notes[i]);
    ++kept;
  }
  notes.resize(kept);
  if (!hide_git_ignored || notes.empty()) return notes;
  // The walk saw every `.gitignore` that can speak for a note it found
  // (dot folders hold no note; one behind a link at worst costs a needless
  // git run), so the filter does not walk the vault again.
  KnownGitignoreFacts facts;
  facts.tree_holds_gitignore = walked->holds_gitignore;
  const GitignoreFactsScope known(vault, facts);
  if (!gitignore_can_apply(vault)) return notes;
  return hide_gitignored_items(vault, std::move(notes), true,
                               [&](const IndexNoteStamp& note) { return vault / note.relative_path; });
}

std::vector<IndexNoteFile> scan_notes_for_index(const std::filesystem::path& vault, bool hide_git_ignored) {
  const std::vector<IndexNoteStamp> stamps = scan_index_note_stamps(vault, hide_git_ignored);
  std::vector<IndexNoteFile> notes(stamps.size());
  parallel_for(stamps.size(), 512, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      notes[i].path = vault / stamps[i].relative_path;
      notes[i].modified_ns = stamps[i].modified_ns;
      notes[i].size = stamps[i].size;
    }
  });
  return notes;
}

}  // namespace brelto::vault
