#include "vault/cache/stamp_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/parallel.hpp"
#include "base/text.hpp"
#include "paths/name_case.hpp"
#include "paths/path_key.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault/cache/vault_folder_check.hpp"
#include "vault/entries/file_kind.hpp"
#include "vault/scan/walk_rules.hpp"

namespace brelto::vault::cache {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGitignore = ".gitignore";

// Below this many notes the table is built on the calling thread alone.
constexpr std::size_t kNotesForParallelTable = 1024;

struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

// A note as the table will hold it, made where its folder was listed.
struct NoteRecord {
  std::string key;
  NoteStampItem item;
};

struct Listing;

enum class ChildKind { file, folder, link };
enum class LinkTarget { none, folder, file };

// An entry of a listing other than a note file: folders, links, and files
// whose names are refused (kept for their warning).
struct Child {
  std::string name;
  ChildKind kind = ChildKind::file;
  bool listable = true;  // the name is UTF-8; else the walk warns and passes it over
  // The listing's notes met before this entry: the place of the entry among
  // them, in listing order.
  std::uint32_t notes_before = 0;
  // Links: the target's canonical path while it lies inside the vault, what
  // it is, and for a note file its record.
  std::optional<std::string> canonical;
  LinkTarget target = LinkTarget::none;
  std::optional<NoteRecord> note;
  // The listing of the folder below when the parallel pass made one.
  Listing* below = nullptr;
};

// One folder as listed: its identity, its notes and the other entries the
// walk cares about, both in listing order.
struct Listing {
  std::string path;      // spelled as std::filesystem::path's `/` would join it
  std::string relative;  // below the vault, names joined by `/` (for notes named by joining)
  FolderId id{};
  bool listed = false;  // the folder could be opened
  bool holds_gitignore = false;
  std::vector<NoteRecord> notes;
  std::vector<Child> children;
  // Listings made beforehand: the listing it was reached from, the entry
  // there that leads here (the path is joined on the listing thread), and
  // whether that entry is a link.
  const Listing* parent = nullptr;
  std::size_t from_child = 0;
  bool through_link = false;
};

// `folder / name` as std::filesystem::path spells it for a plain name.
std::string joined_path(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string joined_relative(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (!out.empty()) out.push_back('/');
  out.append(name);
  return out;
}

StampMetadata metadata_of(const struct stat& info) {
  return StampMetadata{static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                       static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

bool is_dot_name(std::string_view name) { return !name.empty() && name.front() == '.'; }

// Whether a file of this name could be recorded at all; saves the metadata
// call for every attachment. file_kind_for_path's answer; ASCII extensions
// (nearly all) are judged here without building a path.
bool may_be_note(std::string_view name) {
  if (is_dot_name(name)) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  if (text::is_ascii(extension)) {
    return equals_ascii_case_insensitive(extension, "md") || equals_ascii_case_insensitive(extension, "markdown");
  }
  return vault::file_kind_for_path(fs::path(name)) == vault::file_kind::markdown;
}

std::optional<FileStamp> stamp_of(const StampMetadata& metadata) {
  if (metadata.mtime_seconds < 0) return std::nullopt;
  return FileStamp{metadata.size, static_cast<std::uint64_t>(metadata.mtime_seconds) * 1000000000ULL +
                                      static_cast<std::uint64_t>(metadata.mtime_nanoseconds)};
}

// The record of one file, or none, by record_note_stamp's rules.
std::optional<NoteRecord> note_of(const fs::path& root, const fs::path& file, std::string_view name,
                                  const StampMetadata& metadata, paths::NameCase name_case) {
  if (is_dot_name(name)) return std::nullopt;
  if (vault::file_kind_for_path(file) != vault::file_kind::markdown) return std::nullopt;
  auto relative = paths::vault_relative_path(root, file);
  if (!relative) return std::nullopt;
  const auto stamp = stamp_of(metadata);
  if (!stamp) return std::nullopt;
  std::string key = note_key(*relative, name_case);
  return NoteRecord{std::move(key), NoteStampItem{std::move(*relative), *stamp}};
}

// How the notes of a walk get their relative paths and keys. The general
// way is record_note_stamp's (vault_relative_path on the joined path). For
// a vault whose own path that comparison leaves as it is, the relative path
// is the listing's relative path joined with the name, normalised the same
// way, with no path built or compared per file.
class NoteNamer {
 public:
  NoteNamer(const fs::path& root, paths::NameCase name_case, bool may_join)
      : root_(root), name_case_(name_case), by_join_(may_join && joins_cleanly(root)) {}

  // The record of `name` (a file of `listing`), or none.
  std::optional<NoteRecord> note(const Listing& listing, std::string_view name, const StampMetadata& metadata) const {
    if (!by_join_) return note_of(root_, fs::path(joined_path(listing.path, name)), name, metadata, name_case_);
    if (!may_be_note(name)) return std::nullopt;
    const auto stamp = stamp_of(metadata);
    if (!stamp) return std::nullopt;
    std::string relative = joined_relative(listing.relative, name);
    std::replace(relative.end() - static_cast<std::ptrdiff_t>(name.size()), relative.end(), '\\', '/');
    // normalize_relative_path's trim: folders named with backslashes can
    // leave slashes at the start.
    const std::size_t first = relative.find_first_not_of('/');
    const std::size_t last = relative.find_last_not_of('/');
    if (first == std::string::npos) return std::nullopt;
    if (first != 0 || last + 1 != relative.size()) relative = relative.substr(first, last - first + 1);
    std::string key = name_case_ == paths::NameCase::exact ? relative : text::unicode_lowercase(relative);
    return NoteRecord{std::move(key), NoteStampItem{std::move(relative), *stamp}};
  }

  // The relative path of a folder below `listing`, for notes named by
  // joining (backslashes already turned, as the key's normalisation does).
  std::string folder_relative(const Listing& listing, std::string_view name) const {
    if (!by_join_) return {};
    std::string relative = joined_relative(listing.relative, name);
    std::replace(relative.end() - static_cast<std::ptrdiff_t>(name.size()), relative.end(), '\\', '/');
    return relative;
  }

 private:
  // vault_relative_path strips the vault's key from the file's key, and the
  // key rewrites `/private/tmp`: joining gives the same text unless that
  // rewrite can reach into the part below the vault (a vault at `/` or
  // `/private`), or the vault's own text is not plain UTF-8 without `\`.
  static bool joins_cleanly(const fs::path& root) {
    const std::string& text = root.native();
    if (text.empty() || !is_valid_utf8(text) || text.find('\\') != std::string::npos) return false;
    const std::string key = paths::normalize_path_key(text);
    return key != "/" && key != "/private";
  }

  const fs::path& root_;
  paths::NameCase name_case_;
  bool by_join_;
};

// Lists `listing.path` with getdents64 into a buffer on the stack. Files are
// stamped here from the open folder (no path lookup per file) and named as
// notes. The folder is closed before anything below it is opened, so open
// descriptors do not grow with the depth. Logs nothing, so it may run on any
// thread: names that are not UTF-8 are only marked.
//
// `holds_gitignore` is set for an entry `.gitignore` that is neither a
// folder nor a link, as the check of gitignore_presence.hpp counts them.
void list_folder(Listing& listing, const NoteNamer& namer) {
  const int folder_fd = ::open(listing.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{folder_fd};
  struct stat self {};
  if (::fstat(folder_fd, &self) != 0) return;
  listing.id = FolderId{self.st_dev, self.st_ino};
  listing.listed = true;

  alignas(dirent64) std::array<char, 32 * 1024> buffer;
  for (;;) {
    const ssize_t filled = ::getdents64(folder_fd, buffer.data(), buffer.size());
    if (filled <= 0) break;
    std::size_t entries = 0;
    for (ssize_t at = 0; at < filled; ++entries) at += reinterpret_cast<const dirent64*>(buffer.data() + at)->d_reclen;
    listing.notes.reserve(listing.notes.size() + entries);

    for (ssize_t at = 0; at < filled;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      ChildKind kind = ChildKind::file;
      StampMetadata metadata{};
      struct stat info {};
      switch (entry->d_type) {
        case DT_DIR: kind = ChildKind::folder; break;
        case DT_LNK: kind = ChildKind::link; break;
        case DT_REG:
          if (name == kGitignore) listing.holds_gitignore = true;
          if (!may_be_note(name) || ::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
          if (!S_ISREG(info.st_mode)) continue;
          metadata = metadata_of(info);
          break;
        case DT_UNKNOWN:
          if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
          if (S_ISDIR(info.st_mode)) {
            kind = ChildKind::folder;
          } else if (S_ISLNK(info.st_mode)) {
            kind = ChildKind::link;
          } else if (name == kGitignore) {
            listing.holds_gitignore = true;
            continue;
          } else if (S_ISREG(info.st_mode) && may_be_note(name)) {
            metadata = metadata_of(info);
          } else {
            continue;
          }
          break;
        default:  // FIFOs, sockets, devices
          if (name == kGitignore) listing.holds_gitignore = true;
          continue;
      }
      if (kind == ChildKind::folder && is_dot_name(name)) continue;
      const bool listable = is_valid_utf8(name);
      if (kind == ChildKind::file && listable) {
        if (auto note = namer.note(listing, name, metadata)) listing.notes.push_back(std::move(*note));
        continue;
      }
      Child& child = listing.children.emplace_back();
      child.name.assign(name);
      child.kind = kind;
      child.listable = listable;
      child.notes_before = static_cast<std::uint32_t>(listing.notes.size());
    }
  }
}

// Resolves the links of a listing: where each leads and what it is. Done
// with the listing, off the thread that records, since `realpath` is the
// dearest call of the walk.
void resolve_links(Listing& listing, const vault::VaultBounds& bounds, const NoteNamer& namer) {
  for (Child& child : listing.children) {
    if (child.kind != ChildKind::link || !child.listable) continue;
    const std::string path = joined_path(listing.path, child.name);
    child.canonical = bounds.resolve_link(path);
    if (!child.canonical) continue;
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) continue;
    if (S_ISDIR(target.st_mode)) {
      child.target = LinkTarget::folder;
    } else if (S_ISREG(target.st_mode)) {
      child.target = LinkTarget::file;
      child.note = namer.note(listing, child.name, metadata_of(target));
    }
  }
}

void list_and_resolve(Listing& listing, const vault::VaultBounds& bounds, const NoteNamer& namer) {
  list_folder(listing, namer);
  if (listing.listed) resolve_links(listing, bounds, namer);
}

std::optional<std::string> canonical_text(const fs::path& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// What one walk carries down: how it lists and names, what it has found
// (the notes in walk order), and the listings it made on the way (those made
// beforehand hang from their parents' entries).
struct StampWalkState {
  const vault::VaultBounds& bounds;
  const NoteNamer& namer;
  VisitedFolders& visited;
  std::vector<NoteRecord*>& notes;
  std::deque<Listing> own{};
  bool holds_gitignore = false;
};

// The walk proper, in the one order every result is defined by: depth
// first, each folder's entries in listing order. `made` is a listing of the
// folder made beforehand, if any; otherwise the folder at `path` is listed
// here. `ancestors` holds the folders from the walk's start down to the
// folder's parent. Real folders already on it (a bind mount of an ancestor)
// are not entered again; links are governed by the visited set alone.
void walk_folder(StampWalkState& walk, std::string path, std::string relative, bool through_link,
                 std::vector<FolderId>& ancestors, Listing* made) {
  Listing* listing = made;
  if (listing == nullptr) {
    listing = &walk.own.emplace_back();
    listing->path = std::move(path);
    listing->relative = std::move(relative);
    list_and_resolve(*listing, walk.bounds, walk.namer);
  }
  if (!listing->listed) return;
  if (!through_link) {
    for (const FolderId& ancestor : ancestors) {
      if (ancestor == listing->id) return;
    }
  }
  if (listing->holds_gitignore) walk.holds_gitignore = true;
  // Refused names are reported as the folder is listed, before anything
  // below it.
  for (const Child& child : listing->children) {
    if (!child.listable) vault::listable_name(fs::path(listing->path), child.name);
  }
  ancestors.push_back(listing->id);
  std::size_t noted = 0;
  const auto take_notes_up_to = [&](std::size_t end) {
    for (; noted < end; ++noted) walk.notes.push_back(&listing->notes[noted]);
  };
  for (Child& child : listing->children) {
    if (!child.listable) continue;
    take_notes_up_to(child.notes_before);
    Listing* below = child.below;
    const auto enter = [&](bool linked) {
      if (below != nullptr) {
        walk_folder(walk, {}, {}, linked, ancestors, below);
      } else {
        walk_folder(walk, joined_path(listing->path, child.name), walk.namer.folder_relative(*listing, child.name),
                    linked, ancestors, nullptr);
      }
    };
    switch (child.kind) {
      case ChildKind::file: break;  // a refused name
      case ChildKind::folder: enter(false); break;
      case ChildKind::link:
        // Only links that stay inside the vault count, as for the note commands.
        if (!child.canonical) break;
        if (child.target == LinkTarget::folder) {
          if (!walk.visited.insert(*child.canonical).second) break;
          enter(true);
        } else if (child.target == LinkTarget::file && child.note) {
          walk.notes.push_back(&*child.note);
        }
        break;
    }
  }
  take_notes_up_to(listing->notes.size());
  ancestors.pop_back();
}

// Whether the listing's folder repeats one of the real folders it was
// reached through (the ancestors test of walk_folder, for the listings made
// beforehand).
bool repeats_ancestor(const Listing& listing) {
  if (listing.through_link) return false;
  for (const Listing* at = listing.parent; at != nullptr; at = at->parent) {
    if (at->id == listing.id) return true;
  }
  return false;
}

// Lists every folder the walk will enter, on every core: each folder's
// listing queues the folders below it, and the threads take queued folders
// until none is queued or being listed. Only the order-free rules are
// applied here (dot names, links inside the vault, bind-mount ancestors);
// which of several links to one folder is entered depends on the order of
// the walk, so each such folder is listed once, below the first link this
// pass meets, and walk_folder lists it itself when the walk takes another
// one. The deque keeps every listing in place while others are added.
std::deque<Listing> list_tree(const fs::path& root, const vault::VaultBounds& bounds, const NoteNamer& namer,
                              VisitedFolders claimed) {
  std::deque<Listing> listings;
  listings.emplace_back().path = root.native();
  std::mutex lock;  // guards the three below, and adding to `listings`
  std::condition_variable queued_or_done;
  std::vector<Listing*> queue{&listings.front()};
  std::size_t listing_now = 0;

  const auto list_queued = [&] {
    std::unique_lock guard(lock);
    for (;;) {
      queued_or_done.wait(guard, [&] { return !queue.empty() || listing_now == 0; });
      if (queue.empty()) return;
      Listing& listing = *queue.back();
      queue.pop_back();
      ++listing_now;
      guard.unlock();

      if (const Listing* parent = listing.parent) {
        const std::string& name = parent->children[listing.from_child].name;
        listing.path = joined_path(parent->path, name);
        listing.relative = namer.folder_relative(*parent, name);
      }
      list_and_resolve(listing, bounds, namer);
      const bool enter = listing.listed && !repeats_ancestor(listing);

      guard.lock();
      --listing_now;
      for (std::size_t c = 0; enter && c < listing.children.size(); ++c) {
        Child& child = listing.children[c];
        if (!child.listable) continue;
        const bool folder = child.kind == ChildKind::folder;
        const bool linked_folder = child.kind == ChildKind::link && child.canonical && child.target == LinkTarget::folder;
        if (!folder && !(linked_folder && claimed.insert(*child.canonical).second)) continue;
        Listing& below = listings.emplace_back();
        below.parent = &listing;
        below.from_child = c;
        below.through_link = linked_folder;
        child.below = &below;
        queue.push_back(&below);
      }
      if (!queue.empty() || listing_now == 0) queued_or_done.notify_all();
    }
  };
  const std::size_t workers = parallel_workers();
  parallel_for(workers, 1, [&](std::size_t, std::size_t) { list_queued(); });
  return listings;
}

// The table of the notes in walk order, where a later note with the same key
// replaces the earlier one, built on every core: the notes are spread over
// buckets of key ranges (a sample sort), each bucket is sorted and made into
// a table of its own, and those tables' nodes are moved into one, bucket by
// bucket, each appended at its end.
NoteStampTable table_of_notes(std::vector<NoteRecord*>& notes) {
  NoteStampTable table;
  const std::size_t count = notes.size();
  const std::size_t workers = parallel_workers();
  if (count < kNotesForParallelTable || workers == 1) {
    for (NoteRecord* note : notes) table.insert_or_assign(std::move(note->key), std::move(note->item));
    return table;
  }

  // Bucket bounds from an evenly spaced sample.
  const std::size_t buckets = workers * 4;
  std::vector<std::string_view> sample;
  const std::size_t step = std::max<std::size_t>(1, count / (buckets * 16));
  for (std::size_t i = 0; i < count; i += step) sample.push_back(notes[i]->key);
  std::sort(sample.begin(), sample.end());
  std::vector<std::string_view> bounds;
  for (std::size_t b = 1; b < buckets; ++b) bounds.push_back(sample[b * sample.size() / buckets]);
  const auto bucket_of = [&](std::string_view key) {
    return static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), key) - bounds.begin());
  };

  // Each stretch of notes counts its notes per bucket, then places them: a
  // bucket holds its notes in walk order, all of one key together.
  const std::size_t stretches = workers * 2;
  const std::size_t stretch = (count + stretches - 1) / stretches;
  std::vector<std::uint16_t> bucket(count);
  std::vector<std::size_t> placed(stretches * buckets, 0);
  parallel_for(stretches, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t s = begin; s < end; ++s) {
      for (std::size_t i = s * stretch; i < std::min(count, (s + 1) * stretch); ++i) {
        bucket[i] = static_cast<std::uint16_t>(bucket_of(notes[i]->key));
        ++placed[s * buckets + bucket[i]];
      }
    }
  });
  std::vector<std::size_t> bucket_start(buckets + 1, 0);
  std::size_t offset = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    bucket_start[b] = offset;
    for (std::size_t s = 0; s < stretches; ++s) {
      const std::size_t here = placed[s * buckets + b];
      placed[s * buckets + b] = offset;
      offset += here;
    }
  }
  bucket_start[buckets] = offset;
  std::vector<std::uint32_t> order(count);
  parallel_for(stretches, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t s = begin; s < end; ++s) {
      for (std::size_t i = s * stretch; i < std::min(count, (s + 1) * stretch); ++i) {
        order[placed[s * buckets + bucket[i]]++] = static_cast<std::uint32_t>(i);
      }
    }
  });

  std::vector<NoteStampTable> parts(buckets);
  parallel_for(buckets, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t b = begin; b < end; ++b) {
      const auto first = order.begin() + static_cast<std::ptrdiff_t>(bucket_start[b]);
      const auto last = order.begin() + static_cast<std::ptrdiff_t>(bucket_start[b + 1]);
      std::sort(first, last, [&](std::uint32_t x, std::uint32_t y) {
        const int compared = notes[x]->key.compare(notes[y]->key);
        return compared < 0 || (compared == 0 && x < y);
      });
      NoteStampTable& part = parts[b];
      for (auto at = first; at != last; ++at) {
        // The last of a run of equal keys is the one met last.
        if (at + 1 != last && notes[*(at + 1)]->key == notes[*at]->key) continue;
        NoteRecord& note = *notes[*at];
        part.emplace_hint(part.end(), std::move(note.key), std::move(note.item));
      }
    }
  });
  for (NoteStampTable& part : parts) {
    if (table.empty()) {
      table.swap(part);
      continue;
    }
    while (!part.empty()) table.insert(table.end(), part.extract(part.begin()));
  }
  return table;
}

}  // namespace

void record_note_stamp(NoteStampTable& table, const fs::path& root, const fs::path& file, std::string_view name,
                       const StampMetadata& metadata, paths::NameCase name_case) {
  if (auto note = note_of(root, file, name, metadata, name_case)) {
    table.insert_or_assign(std::move(note->key), std::move(note->item));
  }
}

void walk_stamp_folder(const fs::path& root, const fs::path& folder, paths::NameCase name_case,
                       VisitedFolders& visited, NoteStampTable& table) {
  const vault::VaultBounds bounds(root);
  // Notes named as record_note_stamp names them: `folder` may lie anywhere.
  const NoteNamer namer(root, name_case, false);
  std::vector<NoteRecord*> notes;
  StampWalkState walk{bounds, namer, visited, notes};
  std::vector<FolderId> ancestors;
  walk_folder(walk, folder.native(), {}, false, ancestors, nullptr);
  for (NoteRecord* note : notes) table.insert_or_assign(std::move(note->key), std::move(note->item));
}

Result<VaultStampWalk> walk_vault(const fs::path& vault, paths::NameCase name_case) {
  if (auto checked = check_vault_folder(vault); !checked) return tl::unexpected(checked.error());
  VisitedFolders visited;
  if (auto canonical = canonical_text(vault)) visited.insert(std::move(*canonical));
  const vault::VaultBounds bounds(vault);
  const NoteNamer namer(vault, name_case, true);
  std::deque<Listing> listings = list_tree(vault, bounds, namer, visited);
  std::size_t listed_notes = 0;
  for (const Listing& listing : listings) listed_notes += listing.notes.size();
  std::vector<NoteRecord*> notes;
  notes.reserve(listed_notes);
  StampWalkState walk{bounds, namer, visited, notes};
  std::vector<FolderId> ancestors;
  walk_folder(walk, {}, {}, false, ancestors, &listings.front());
  VaultStampWalk result;
  result.table = table_of_notes(notes);
  result.holds_gitignore = walk.holds_gitignore;
  return result;
}

Result<NoteStampTable> walk_vault_stamps(const fs::path& vault, paths::NameCase name_case) {
  auto walked = walk_vault(vault, name_case);
  if (!walked) return tl::unexpected(std::move(walked).error());
  return std::move(walked->table);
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
