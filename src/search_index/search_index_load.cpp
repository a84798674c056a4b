#include "search_index/search_index.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/text.hpp"
#include "log/log.hpp"
#include "paths/name_case.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "platform/durable_file.hpp"
#include "search_index/index_counters.hpp"
#include "search_index/search_index_registry.hpp"
#include "search_index/search_index_testing.hpp"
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

// Last-write time of a file in nanoseconds since 1970; none when its
// metadata cannot be read or it is earlier than 1970.
std::optional<std::uint64_t> file_mtime_ns(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000ULL +
         static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
}

bool file_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_char_boundary(std::string_view text, std::uint64_t at) {
  if (at == text.size()) return true;
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// d's body lies inside the blob and starts and ends between characters.
bool body_in_blob(const SearchDocument& d, std::string_view blob) {
  if (d.offset > blob.size() || d.length > blob.size() - d.offset) return false;
  return is_char_boundary(blob, d.offset) && is_char_boundary(blob, d.offset + d.length);
}

std::string file_name_text(const fs::path& path) {
  std::string name = path.filename().string();
  return is_valid_utf8(name) ? name : std::string();
}

std::uint64_t record_bytes(const std::vector<SearchDocument>& documents) {
  std::uint64_t total = 0;
  for (const SearchDocument& document : documents) {
    total += kRecordFixedSize + document.path.size() + document.title.size() + doc_facets_json(document).size();
  }
  return total;
}

// A note read again: its lower-cased text goes to the blob, the rest into
// `out`. False when the file cannot be read as UTF-8 text.
bool rebuild_document(const vault::IndexNoteFile& note, std::string path_text, std::string& blob,
                      std::vector<SearchDocument>& out) {
  detail::bump(detail::index_counters().notes_read);
  auto text = platform::read_file(note.path);
  if (!text || !is_valid_utf8(*text)) return false;

  std::optional<std::uint64_t> created;
  if (note.created_ns) created = *note.created_ns / 1000000000ULL;
  std::optional<std::uint64_t> modified;
  if (note.modified_ns != 0) modified = note.modified_ns / 1000000000ULL;

  // One split and one metadata read for the facets and the title.
  const vault::NoteParts parts = vault::read_note_parts(*text);
  const vault::NoteMetadata metadata = vault::parse_note_metadata(parts);
  SearchDocument document;
  document.facets = build_search_document(parts, metadata, created, modified);
  document.title =
      text::unicode_lowercase(vault::derive_note_title(metadata.title, parts, file_name_text(note.path)));
  std::string body = text::unicode_lowercase(*text);
  document.path = std::move(path_text);
  document.offset = blob.size();
  document.length = body.size();
  document.modified_ns = note.modified_ns;
  document.size = note.size;
  blob.append(body);
  out.push_back(std::move(document));
  return true;
}

}  // namespace

std::shared_ptr<const SearchIndex> load_search_index(const fs::path& cache_root, const fs::path& vault,
                                                     bool hide_ignored) {
  detail::bump(detail::index_counters().loads);
  const fs::path path = search_index_path(cache_root, vault);
  const std::shared_ptr<SearchIndexSlot> slot = search_index_slot(search_index_key_of(vault));

  // The slot is consumed in this order whatever happens next.
  std::shared_ptr<const SearchIndex> cached = slot->current_index();
  const bool stale = slot->take_stale();
  const std::unordered_set<std::string> changed = slot->take_changed();

  if (cached && !stale && cached->hide_ignored == hide_ignored && same_path(cached->vault_path, vault)) {
    return cached;
  }
  detail::bump(detail::index_counters().refreshes);

  // The base to reuse from: the in-memory index, else the file.
  std::shared_ptr<const SearchIndex> base = cached;
  if (!base) {
    if (auto read = read_search_index_file(path, vault); read && read->hide_ignored == hide_ignored) {
      base = std::make_shared<const SearchIndex>(std::move(*read));
    }
  }
  if (base && (base->hide_ignored != hide_ignored || !same_path(base->vault_path, vault))) base.reset();

  const std::vector<vault::IndexNoteFile> notes = vault::scan_notes_for_index(vault, hide_ignored);

  // Documents can be taken over only with their bodies in memory, and only
  // for notes last written before the index file was: a note written in
  // the same instant as the file may have changed after it was read.
  // `Case.md` and `case.md` are two notes unless the vault folds case, so a
  // document is found again by its exact path there.
  const bool folds_case = paths::folder_name_case(vault) == paths::NameCase::folded;
  std::unordered_map<std::string, std::size_t> reusable;
  std::optional<std::uint64_t> index_time;
  if (base && base->blob_in_memory) {
    index_time = file_mtime_ns(base->index_path);
    reusable.reserve(base->documents.size());
    for (std::size_t i = 0; i < base->documents.size(); ++i) {
      const std::string& stored = base->documents[i].path;
      reusable.insert_or_assign(folds_case ? search_index_key(stored) : stored, i);
    }
  }

  bool changed_any = !base;
  std::vector<SearchDocument> documents;
  documents.reserve(notes.size());
  // Lower-casing rarely changes a text's length much: the files' sizes are
  // a good first guess for the blob.
  std::string blob;
  std::uint64_t expected_blob = 0;
  for (const vault::IndexNoteFile& note : notes) expected_blob += note.size;
  blob.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected_blob, kBlobMemoryLimit)));

  for (const vault::IndexNoteFile& note : notes) {
    std::string p = paths::path_to_text(note.path);
    const std::string k = search_index_key(p);
    const SearchDocument* previous = nullptr;
    if (!changed.contains(k) && index_time) {
      const auto found = reusable.find(folds_case ? k : p);
      if (found != reusable.end()) previous = &base->documents[found->second];
    }
    if (previous != nullptr && previous->modified_ns == note.modified_ns && previous->size == note.size &&
        note.modified_ns < *index_time && body_in_blob(*previous, base->blob)) {
      SearchDocument document = *previous;
      document.path = std::move(p);
      document.offset = blob.size();
      blob.append(std::string_view(base->blob).substr(previous->offset, previous->length));
      documents.push_back(std::move(document));
      continue;
    }
    rebuild_document(note, std::move(p), blob, documents);
    changed_any = true;
  }

  const std::size_t base_count = base ? base->documents.size() : 0;
  std::uint64_t blob_offset = 0;
  if (base_count == documents.size() && !changed_any && file_exists(path)) {
    blob_offset = kIndexHeaderSize + record_bytes(documents);
  } else {
    const std::string bytes = encode_search_index(documents, blob, hide_ignored);
    if (Status written = write_search_index_file(path, bytes); !written) {
      log::warn(kLogTarget, "Search index unavailable for {}: {}", paths::path_to_text(vault), written.error());
      return base;
    }
    blob_offset = bytes.size() - blob.size();
  }

  auto index = std::make_shared<SearchIndex>();
  index->facets = summarize_facets(documents);
  index->vault_path = vault;
  index->documents = std::move(documents);
  index->blob_in_memory = blob.size() <= detail::blob_memory_limit();
  if (index->blob_in_memory) index->blob = std::move(blob);
  index->index_path = path;
  index->blob_offset = blob_offset;
  index->hide_ignored = hide_ignored;
  std::shared_ptr<const SearchIndex> built = std::move(index);
  slot->store_index(built);
  return built;
}

}  // namespace brelto::search_index
