#include "search_index/search_index.hpp"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/parallel.hpp"
#include "base/free_memory.hpp"
#include "base/text.hpp"
#include "log/log.hpp"
#include "paths/name_case.hpp"
#include "paths/path_forms.hpp"
#include "platform/durable_file.hpp"
#include "search_index/index_counters.hpp"
#include "search_index/search_index_registry.hpp"
#include "text/unicode.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"
#include "vault/parsing/note_titles.hpp"
#include "vault/scan/index_notes.hpp"

namespace brelto::search_index {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "brelto_lib::search_index";

// A path's components as texts, `\` taken as a separator. Repeated and
// trailing separators and inner `.` components do not count, so "a//b/"
// and "a\b" name the same path; letter case does.
std::vector<std::string_view> path_components(std::string_view text) {
  std::vector<std::string_view> parts;
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) parts.emplace_back("/");
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && !(part == "." && !parts.empty())) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool same_path(const fs::path& a, const fs::path& b) {
  const std::string& left = a.native();
  const std::string& right = b.native();
  if (left == right) return true;
  return path_components(left) == path_components(right);
}

std::string file_name_text(const fs::path& path) {
  std::string name = path.filename().string();
  return is_valid_utf8(name) ? name : std::string();
}

// A bound for notes read now: a second before the clock, so that a note
// written after the read cannot carry an earlier time (file times lag the
// clock by up to a tick).
std::uint64_t indexed_before_now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 1) return 0;
  return static_cast<std::uint64_t>(now.tv_sec - 1) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

// What the document of a note read again views: its path, title and
// facets, and its lower-cased text (exactly sized).
struct RebuiltTexts {
  std::string path;
  std::string title;
  std::string facets;
  std::string body;
};

// A note read again: its document, viewing `texts`. False when the file
// cannot be read as UTF-8 text.
bool rebuild_document(const fs::path& file, std::string path_text, const vault::IndexNoteStamp& note,
                      SearchDocument& document, RebuiltTexts& texts) {
  detail::bump(detail::index_counters().notes_read);
  auto text = platform::read_file(file);
  if (!text || !is_valid_utf8(*text)) return false;

  std::optional<std::uint64_t> created;
  if (const auto created_ns = vault::note_created_ns(file)) created = *created_ns / 1000000000ULL;
  std::optional<std::uint64_t> modified;
  if (note.modified_ns != 0) modified = note.modified_ns / 1000000000ULL;

  // One split and one metadata read for the facets and the title.
  const vault::NoteParts parts = vault::read_note_parts(*text);
  const vault::NoteMetadata metadata = vault::parse_note_metadata(parts);
  texts.facets = encode_doc_facets(build_search_document(parts, metadata, created, modified));
  texts.title = text::unicode_lowercase(vault::derive_note_title(metadata.title, parts, file_name_text(file)));
  texts.body = lowercase_note_text(*text);
  texts.body.shrink_to_fit();
  texts.path = std::move(path_text);
  document.path = texts.path;
  document.title = texts.title;
  document.facets = texts.facets;
  document.length = texts.body.size();
  document.modified_ns = note.modified_ns;
  document.size = note.size;
  return true;
}

// The documents' texts copied into one buffer that they view from then on.
std::shared_ptr<const std::string> own_texts(std::vector<SearchDocument>& documents) {
  std::size_t size = 0;
  for (const SearchDocument& d : documents) size += d.path.size() + d.title.size() + d.facets.size();
  auto owned = std::make_shared<std::string>();
  owned->reserve(size);
  auto keep = [&](std::string_view& text) {
    const std::size_t at = owned->size();
    owned->append(text);
    text = std::string_view(owned->data() + at, text.size());
  };
  // The buffer never grows past its reserve, so earlier views stay valid.
  for (SearchDocument& d : documents) {
    keep(d.path);
    keep(d.title);
    keep(d.facets);
  }
  return owned;
}

// The text every note path of the vault begins with: the vault's path
// text and the separator `vault / relative` puts after it.
std::string note_path_prefix(const fs::path& vault) {
  std::string prefix = paths::path_to_text(vault);
  if (vault.has_filename()) prefix.push_back('/');
  return prefix;
}

// Whether `text` is prefix + relative, without making that text.
bool is_note_path(std::string_view text, std::string_view prefix, std::string_view relative) {
  return text.size() == prefix.size() + relative.size() && text.starts_with(prefix) && text.ends_with(relative);
}

constexpr std::size_t kNone = SIZE_MAX;

// What a refresh does with each note, in the notes' order: take a document
// of the base over, or read the note again.
struct NotePlan {
  std::size_t base_position = kNone;
  std::size_t rebuilt = kNone;  // into the lists of notes read again
};

std::shared_ptr<SearchIndex> new_index(const fs::path& vault, const fs::path& path, bool hide_ignored,
                                       std::vector<SearchDocument> documents) {
  auto index = std::make_shared<SearchIndex>();
  index->facets = summarize_facets(documents);
  index->vault_path = vault;
  index->documents = std::move(documents);
  index->index_path = path;
  index->hide_ignored = hide_ignored;
  return index;
}

}  // namespace

std::shared_ptr<const SearchIndex> load_search_index(const fs::path& cache_root, const fs::path& vault,
                                                     bool hide_ignored) {
  detail::bump(detail::index_counters().loads);
  const fs::path path = search_index_path(cache_root, vault);
  const std::shared_ptr<SearchIndexSlot> slot = search_index_slot(search_index_key_of(vault));

  // One load of a vault at a time: a search that comes while another
  // refreshes waits for its result instead of taking the old index.
  std::lock_guard refreshing(slot->refresh_lock());

  // The slot is consumed in this order whatever happens next.
  std::shared_ptr<const SearchIndex> cached = slot->current_index();
  const bool stale = slot->take_stale();
  const std::unordered_set<std::string> changed = slot->take_changed();
  const bool all_changed = slot->take_all_changed();

  if (cached && !stale && !all_changed && cached->hide_ignored == hide_ignored && same_path(cached->vault_path, vault)) {
    return cached;
  }
  detail::bump(detail::index_counters().refreshes);

  // The base to reuse from: the in-memory index (the file this process
  // wrote is never read back), else the file, mapped.
  // The file and the walk do not depend on each other: the file is mapped
  // here (its opening is this thread's read) and decoded on a thread of its
  // own while the walk runs.
  std::shared_ptr<const SearchIndex> base = cached;
  std::future<Result<SearchIndex>> reading;
  if (!base) {
    if (auto mapping = map_search_index_file(path)) {
      reading = std::async(std::launch::async, [&path, &vault, mapping = std::move(*mapping)]() mutable {
        return decode_mapped_search_index(std::move(mapping), path, vault);
      });
    }
  }

  const std::vector<vault::IndexNoteStamp> notes = vault::scan_index_note_stamps(vault, hide_ignored);
  if (reading.valid()) {
    if (auto read = reading.get(); read && read->hide_ignored == hide_ignored) {
      base = std::make_shared<const SearchIndex>(std::move(*read));
    }
  }
  if (base && (base->hide_ignored != hide_ignored || !same_path(base->vault_path, vault))) base.reset();
  // Nothing of the base can be trusted when changes went unseen.
  if (all_changed) base.reset();
  // A note's path text is the prefix and its relative path; it is made only
  // for the notes read again and for a new file.
  const std::string prefix = note_path_prefix(vault);
  std::string scratch;
  auto note_text = [&](std::size_t i) -> const std::string& {
    scratch.assign(prefix);
    scratch.append(notes[i].relative_path);
    return scratch;
  };

  // Documents are taken over only for notes last written before the base
  // was indexed: a note written in the same instant may have changed after
  // it was read. `Case.md` and `case.md` are two notes unless the vault
  // folds case, so a document is found again by its exact path there. The
  // walk lists the notes in the base's order, so the document after the
  // last one found is tried first; else, in a vault of exact names whose
  // base is in path order, a binary search finds it; the table is made only
  // when neither can.
  const bool usable_base = base && base->indexed_before_ns != 0;
  std::optional<bool> folds_case;
  std::optional<bool> base_sorted;
  std::unordered_map<std::string, std::size_t> folded;
  std::unordered_map<std::string_view, std::size_t> exact;
  bool reusable_built = false;
  std::size_t next_in_base = 0;
  auto search_base = [&](std::size_t i) -> std::size_t {
    const auto& stored = base->documents;
    if (next_in_base < stored.size() && is_note_path(stored[next_in_base].path, prefix, notes[i].relative_path)) {
      return next_in_base;
    }
    if (!folds_case) folds_case = paths::folder_name_case(vault) == paths::NameCase::folded;
    if (!*folds_case) {
      if (!base_sorted) {
        // Touches every document's path: over all cores.
        std::atomic<bool> sorted{true};
        parallel_for(stored.size(), 2048, [&](std::size_t begin, std::size_t end) {
          for (std::size_t d = std::max<std::size_t>(begin, 1); d < end && sorted.load(std::memory_order_relaxed); ++d) {
            if (stored[d].path < stored[d - 1].path) sorted.store(false, std::memory_order_relaxed);
          }
        });
        base_sorted = sorted.load();
      }
      if (*base_sorted) {
        const std::string& wanted = note_text(i);
        const auto found = std::lower_bound(stored.begin(), stored.end(), wanted,
                                            [](const SearchDocument& d, const std::string& p) { return d.path < p; });
        return found != stored.end() && found->path == wanted ? static_cast<std::size_t>(found - stored.begin())
                                                              : kNone;
      }
    }
    if (!reusable_built) {
      reusable_built = true;
      for (std::size_t d = 0; d < stored.size(); ++d) {
        if (*folds_case) {
          folded.insert_or_assign(search_index_key(stored[d].path), d);
        } else {
          exact.insert_or_assign(std::string_view(stored[d].path), d);
        }
      }
    }
    if (*folds_case) {
      const auto found = folded.find(search_index_key(note_text(i)));
      return found == folded.end() ? kNone : found->second;
    }
    const auto found = exact.find(std::string_view(note_text(i)));
    return found == exact.end() ? kNone : found->second;
  };
  auto find_in_base = [&](std::size_t i) -> std::size_t {
    const std::size_t at = search_base(i);
    if (at != kNone) next_in_base = at + 1;
    return at;
  };

  // Most notes lie where the walk's order puts them, and telling so touches
  // every document: that is done over all cores first, each piece following
  // the base from its first note's position (or a few documents off it,
  // when notes were added or removed before). What a piece does not find so
  // is looked up afterwards, one note at a time.
  constexpr std::size_t kPending = SIZE_MAX - 1;
  constexpr std::size_t kNear = 4;
  std::vector<std::size_t> found_at(notes.size(), kNone);
  if (usable_base) {
    parallel_for(notes.size(), 1024, [&](std::size_t begin, std::size_t end) {
      const auto& stored = base->documents;
      auto here = [&](std::size_t d, std::size_t i) {
        return d < stored.size() && is_note_path(stored[d].path, prefix, notes[i].relative_path);
      };
      std::size_t cursor = begin;
      for (std::size_t i = begin; i < end; ++i) {
        if (!changed.empty() && changed.contains(search_index_key(prefix + notes[i].relative_path))) continue;
        std::size_t at = kPending;
        if (here(cursor, i)) {
          at = cursor;
        } else {
          for (std::size_t step = 1; step <= kNear && at == kPending; ++step) {
            if (cursor >= step && here(cursor - step, i)) at = cursor - step;
            else if (here(cursor + step, i)) at = cursor + step;
          }
        }
        found_at[i] = at;
        if (at != kPending) cursor = at + 1;
      }
    });
  }

  std::vector<NotePlan> plan(notes.size());
  std::vector<std::size_t> to_read;  // note positions
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const vault::IndexNoteStamp& note = notes[i];
    std::size_t at = found_at[i];
    if (at == kPending) at = find_in_base(i);
    if (at != kNone) {
      const SearchDocument& previous = base->documents[at];
      if (previous.modified_ns == note.modified_ns && previous.size == note.size &&
          note.modified_ns < base->indexed_before_ns) {
        plan[i].base_position = at;
        continue;
      }
    }
    plan[i].rebuilt = to_read.size();
    to_read.push_back(i);
  }

  // The notes to read again, over all cores.
  std::vector<SearchDocument> rebuilt(to_read.size());
  std::vector<RebuiltTexts> rebuilt_texts(to_read.size());
  std::vector<char> rebuilt_ok(to_read.size(), 0);
  parallel_for(to_read.size(), 8, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const vault::IndexNoteStamp& note = notes[to_read[r]];
      rebuilt_ok[r] = rebuild_document(vault / note.relative_path, prefix + note.relative_path, note, rebuilt[r],
                                       rebuilt_texts[r])
                          ? 1
                          : 0;
    }
  });

  // A note read again that still cannot be indexed leaves the file as it
  // was; only documents that differ from the base's make a new one. Told
  // before anything is copied: the base then serves as it is, if its file
  // is still in place.
  bool same_as_base = base != nullptr;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < notes.size() && same_as_base; ++i) {
    if (plan[i].base_position != kNone) {
      same_as_base = plan[i].base_position == kept &&
                     is_note_path(base->documents[kept].path, prefix, notes[i].relative_path);
      ++kept;
    } else if (rebuilt_ok[plan[i].rebuilt] != 0) {
      same_as_base = false;
    }
  }
  if (same_as_base && kept == base->documents.size() && base->mapping && file_identity(path)) {
    slot->store_index(base);
    return base;
  }

  // The new file's documents with their bodies: views into the base for
  // those taken over (a path the base spells otherwise made anew), into the
  // texts just read for the others.
  std::vector<SearchDocument> documents;
  std::vector<std::string_view> bodies;
  std::deque<std::string> made_paths;  // elements never move
  documents.reserve(notes.size());
  bodies.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (plan[i].base_position != kNone) {
      const SearchDocument& previous = base->documents[plan[i].base_position];
      documents.push_back(previous);
      if (!is_note_path(previous.path, prefix, notes[i].relative_path)) {
        documents.back().path = made_paths.emplace_back(prefix + notes[i].relative_path);
      }
      bodies.push_back(base->blob.substr(previous.offset, previous.length));
      continue;
    }
    const std::size_t r = plan[i].rebuilt;
    if (rebuilt_ok[r] == 0) continue;
    documents.push_back(rebuilt[r]);
    bodies.push_back(rebuilt_texts[r].body);
  }

  auto written = write_search_index_parts(path, IndexFileParts{&documents, &bodies, hide_ignored});
  std::shared_ptr<SearchIndex> index;
  if (written) {
    // The documents view the new file alone from here on: the texts read
    // again go before its pages come in, so the two are never held at once.
    bodies = {};
    rebuilt = {};
    rebuilt_texts = {};
    return_free_memory_to_system();
    auto mapping = std::make_shared<const MappedFile>(std::move(written->mapping));
    map_all_pages(*mapping);
    index = new_index(vault, path, hide_ignored, std::move(written->documents));
    index->blob = mapping->view().substr(written->blob_offset);
    index->blob_offset = written->blob_offset;
    index->indexed_before_ns = static_cast<std::uint64_t>(std::max<std::int64_t>(mapping->identity().mtime_ns, 0));
    index->mapping = std::move(mapping);
  } else {
    log::warn(kLogTarget, "Search index unavailable for {}: {}", paths::path_to_text(vault), written.error());
    // The refreshed index is kept in memory alone until a write succeeds.
    // The file writer places the bodies itself; here they lie back to back.
    auto owned = std::make_shared<std::string>();
    std::size_t blob_size = 0;
    for (const std::string_view body : bodies) blob_size += body.size();
    owned->reserve(blob_size);
    for (std::size_t i = 0; i < documents.size(); ++i) {
      documents[i].offset = owned->size();
      owned->append(bodies[i]);
    }
    index = new_index(vault, path, hide_ignored, std::move(documents));
    index->owned_texts = own_texts(index->documents);
    index->blob = *owned;
    index->owned_blob = std::move(owned);
    index->indexed_before_ns = indexed_before_now();
  }
  std::shared_ptr<const SearchIndex> built = std::move(index);
  slot->store_index(built);
  return built;
}

}  // namespace brelto::search_index
