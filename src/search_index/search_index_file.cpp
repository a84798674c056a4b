#include "search_index/search_index.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/fnv1a.hpp"
#include "base/parallel.hpp"
#include "base/text.hpp"
#include "search_index/index_counters.hpp"
#include "search_index/little_endian.hpp"
#include "search_index/search_index_registry.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault/cache/cache_root.hpp"

namespace brelto::search_index {

namespace fs = std::filesystem;

namespace detail {

IndexCounters& index_counters() {
  static IndexCounters counters;
  return counters;
}

}  // namespace detail

std::string lowercase_note_text(std::string_view text) {
  // The only rule of the root locale that looks at neighbours, the final
  // sigma, looks past cased and case-ignorable characters alone, and a
  // line break is neither: runs of whole lines lower-case alone.
  std::string out;
  out.reserve(text.size());
  std::size_t run = 0;  // start of the pending lines that need the full rules
  std::size_t at = 0;
  auto flush = [&](std::size_t end) {
    if (end > run) out += text::unicode_lowercase(text.substr(run, end - run));
  };
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(at, end - at);
    if (text::is_ascii(line)) {
      flush(at);
      const std::size_t from = out.size();
      out.append(line);
      for (std::size_t i = from; i < out.size(); ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
      }
      run = end;
    }
    at = end;
  }
  flush(text.size());
  return out;
}

void map_all_pages(const MappedFile& mapping) {
#if defined(MADV_POPULATE_READ)
  // One call maps every page of the file, far cheaper than a page fault at
  // each first touch (the load checks every body, the search reads them all).
  // Only a hint: an older kernel refuses it and the pages fault in as usual.
  const std::string_view view = mapping.view();
  if (!view.empty()) ::madvise(const_cast<char*>(view.data()), view.size(), MADV_POPULATE_READ);
#else
  (void)mapping;
#endif
}

SearchIndexCounters search_index_counters() {
  const auto& c = detail::index_counters();
  constexpr auto relaxed = std::memory_order_relaxed;
  return SearchIndexCounters{c.notes_read.load(relaxed), c.index_files_read.load(relaxed),
                             c.index_files_written.load(relaxed), c.loads.load(relaxed), c.refreshes.load(relaxed)};
}

namespace {

constexpr std::string_view kTruncated = "search index is truncated";
// A record's offset, length, modified_ns and size, between its path and title.
constexpr std::size_t kRecordNumbersSize = 32;

void put_text(std::string& out, std::string_view text) {
  // Texts longer than 4 GiB cannot be described; the reader would reject
  // such a file, so it is never trusted.
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

// Where one record's parts lie in the file; found by a pass that reads only
// the lengths, so the records can be decoded in parallel afterwards.
struct RecordSpan {
  std::string_view path;
  std::string_view title;
  std::string_view facets;
  std::size_t numbers = 0;  // position of offset, length, modified_ns, size
};

Result<std::string_view> read_text_span(IndexCursor& cursor) {
  auto length = cursor.read_u32();
  if (!length) return fail(length.error());
  return cursor.read_bytes(*length);
}

Result<RecordSpan> read_record_span(IndexCursor& cursor) {
  RecordSpan span;
  auto path = read_text_span(cursor);
  if (!path) return fail(path.error());
  span.path = *path;
  span.numbers = cursor.position();
  if (!cursor.read_bytes(kRecordNumbersSize)) return fail(std::string(kTruncated));
  auto title = read_text_span(cursor);
  if (!title) return fail(title.error());
  span.title = *title;
  auto facets = read_text_span(cursor);
  if (!facets) return fail(facets.error());
  span.facets = *facets;
  return span;
}

bool starts_character(std::string_view text, std::uint64_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

// Asks the kernel to back the fresh memory of [data, data + size) now, in
// one call, rather than fault each page in at its first write; a hint.
void populate_for_writing(void* data, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

// The document of a record whose bounds are checked; its texts are not
// checked yet.
SearchDocument record_document(std::string_view bytes, const RecordSpan& span) {
  SearchDocument document;
  document.path = span.path;
  document.title = span.title;
  document.facets = span.facets;
  document.offset = u64_at(bytes, span.numbers);
  document.length = u64_at(bytes, span.numbers + 8);
  document.modified_ns = u64_at(bytes, span.numbers + 16);
  document.size = u64_at(bytes, span.numbers + 24);
  return document;
}


}  // namespace

Result<std::uint32_t> IndexCursor::read_u32() {
  if (remaining() < 4) return fail(std::string(kTruncated));
  const std::uint32_t value = u32_at(bytes_, position_);
  position_ += 4;
  return value;
}

Result<std::uint64_t> IndexCursor::read_u64() {
  if (remaining() < 8) return fail(std::string(kTruncated));
  const std::uint64_t value = u64_at(bytes_, position_);
  position_ += 8;
  return value;
}

Result<std::string_view> IndexCursor::read_bytes(std::uint64_t count) {
  // Compared against what is left, so the end position cannot overflow.
  if (count > remaining()) return fail(std::string(kTruncated));
  const auto n = static_cast<std::size_t>(count);
  std::string_view view = bytes_.substr(position_, n);
  position_ += n;
  return view;
}

Result<std::string> IndexCursor::read_string(std::uint64_t count) {
  auto view = read_bytes(count);
  if (!view) return fail(view.error());
  if (!is_valid_utf8(*view)) return fail("search index holds invalid UTF-8");
  return std::string(*view);
}

fs::path search_index_path(const fs::path& cache_root, const fs::path& vault) {
  const std::uint64_t hash = fnv1a64(search_index_key_of(vault));
  return cache_root / fmt::format("{:016x}-search.idx", hash);
}

std::string doc_facets_bytes(const SearchDocument& document) { return std::string(document.facets); }

DocFacets document_facets(const SearchDocument& document) {
  auto facets = decode_doc_facets(document.facets);
  return facets ? std::move(*facets) : DocFacets{};
}

namespace {

void widen_range(std::optional<FacetRange>& range, const std::optional<FacetRange>& other) {
  if (!other) return;
  if (!range) {
    range = other;
    return;
  }
  range->min = std::min(range->min, other->min);
  range->max = std::max(range->max, other->max);
}

// Adds a later piece's counts: a key already counted keeps its first
// spelling, as one tally over both pieces in order would.
void merge_counts(FacetCountTable& into, FacetCountTable&& later) {
  for (auto& [key, entry] : later.entries) {
    auto [found, inserted] = into.entries.try_emplace(key, std::move(entry));
    if (!inserted) found->second.count += entry.count;
  }
}

}  // namespace

SearchFacets summarize_facets(const std::vector<SearchDocument>& documents) {
  // Tallied in pieces over all cores, then merged in document order.
  constexpr std::size_t kGrain = 2048;
  std::vector<FacetTally> pieces((documents.size() + kGrain - 1) / kGrain);
  parallel_for(documents.size(), kGrain, [&](std::size_t begin, std::size_t end) {
    FacetTally& tally = pieces[begin / kGrain];
    DocFacetsView view;
    for (std::size_t i = begin; i < end; ++i) {
      if (view_doc_facets(documents[i].facets, view)) tally_facets(tally, view);
    }
  });
  FacetTally total;
  for (FacetTally& piece : pieces) {
    merge_counts(total.tags, std::move(piece.tags));
    merge_counts(total.authors, std::move(piece.authors));
    merge_counts(total.statuses, std::move(piece.statuses));
    widen_range(total.created, piece.created);
    widen_range(total.modified, piece.modified);
  }
  return finish_facets(std::move(total));
}

Result<std::shared_ptr<const MappedFile>> map_search_index_file(const fs::path& index_path) {
  auto mapped = map_file(index_path);
  if (!mapped) return fail("No search index to read: " + mapped.error().message());
  detail::bump(detail::index_counters().index_files_read);
  return std::make_shared<const MappedFile>(std::move(*mapped));
}

Result<SearchIndex> decode_mapped_search_index(std::shared_ptr<const MappedFile> mapping, const fs::path& index_path,
                                               const fs::path& vault) {
  map_all_pages(*mapping);
  auto index = parse_search_index(mapping->view(), index_path, vault);
  if (!index) return index;
  index->indexed_before_ns = static_cast<std::uint64_t>(std::max<std::int64_t>(mapping->identity().mtime_ns, 0));
  index->mapping = std::move(mapping);
  return index;
}

Result<SearchIndex> read_search_index_file(const fs::path& index_path, const fs::path& vault) {
  auto mapping = map_search_index_file(index_path);
  if (!mapping) return fail(mapping.error());
  return decode_mapped_search_index(std::move(*mapping), index_path, vault);
}

Result<SearchIndex> parse_search_index(std::string_view bytes, const fs::path& index_path, const fs::path& vault) {
  if (bytes.size() < 8) return fail(std::string(kTruncated));
  if (bytes.substr(0, 8) != kIndexMagic) return fail("not a brelto search index");
  if (bytes.size() < 12) return fail(std::string(kTruncated));
  const std::uint32_t version = u32_at(bytes, 8);
  if (version != kIndexVersion) return fail(fmt::format("search index version {} is not supported", version));
  if (bytes.size() == 12) return fail(std::string(kTruncated));
  const bool hide_ignored = bytes[12] != 0;

  IndexCursor cursor(bytes, 13);
  auto count = cursor.read_u32();
  if (!count) return fail(count.error());
  auto blob_length = cursor.read_u64();
  if (!blob_length) return fail(blob_length.error());

  // Every record takes at least its fixed bytes, so a count the rest of the
  // file cannot hold is refused before anything is reserved for it.
  if (std::uint64_t{*count} * kRecordFixedSize > cursor.remaining()) return fail(std::string(kTruncated));

  // One pass over the lengths makes the documents, their texts views into
  // `bytes`; the texts and bodies are checked afterwards, in parallel.
  std::vector<SearchDocument> documents;
  documents.reserve(*count);
  populate_for_writing(documents.data(), documents.capacity() * sizeof(SearchDocument));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto span = read_record_span(cursor);
    if (!span) return fail(span.error());
    documents.push_back(record_document(bytes, *span));
  }

  const std::size_t blob_offset = cursor.position();
  auto blob = cursor.read_bytes(*blob_length);
  if (!blob) return fail(blob.error());
  if (cursor.remaining() != 0) return fail("search index has trailing bytes");

  // Bodies must tile the blob exactly. Once the running sum passes 2^64 no
  // later offset can equal it.
  std::uint64_t total = 0;
  bool overflowed = false;
  for (const SearchDocument& d : documents) {
    if (overflowed || d.offset != total) return fail("search index offsets are inconsistent");
    overflowed = __builtin_add_overflow(total, d.length, &total);
  }
  if (overflowed || total != *blob_length) return fail("search index blob length is inconsistent");

  // Paths, titles and bodies are checked over all cores. A path or title
  // that is not UTF-8 refuses the file before a body does; facets that do
  // not read back only cost the filter its data for that note.
  std::atomic<bool> bad_text{false};
  std::atomic<bool> bad_body{false};
  const std::string_view bodies = *blob;
  parallel_for(documents.size(), 64, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const SearchDocument& d = documents[i];
      if (!is_valid_utf8(d.path) || !is_valid_utf8(d.title)) {
        bad_text.store(true, std::memory_order_relaxed);
        continue;
      }
      const std::string_view body = bodies.substr(d.offset, d.length);
      if (!starts_character(bodies, d.offset) || !starts_character(bodies, d.offset + d.length) ||
          !is_valid_utf8(body)) {
        bad_body.store(true, std::memory_order_relaxed);
      }
    }
  });
  if (bad_text.load()) return fail("search index holds invalid UTF-8");
  if (bad_body.load()) return fail("search index blob is not UTF-8");

  SearchIndex index;
  index.facets = summarize_facets(documents);
  index.vault_path = vault;
  index.documents = std::move(documents);
  index.blob = bodies;
  index.index_path = index_path;
  index.blob_offset = blob_offset;
  index.hide_ignored = hide_ignored;
  return index;
}

std::string encode_search_index(const std::vector<SearchDocument>& documents, std::string_view blob,
                                bool hide_ignored) {
  std::size_t size = kIndexHeaderSize + blob.size();
  for (const SearchDocument& document : documents) {
    size += kRecordFixedSize + document.path.size() + document.title.size() + document.facets.size();
  }

  std::string out;
  out.reserve(size);
  out.append(kIndexMagic);
  put_u32(out, kIndexVersion);
  out.push_back(hide_ignored ? '\1' : '\0');
  put_u32(out, static_cast<std::uint32_t>(documents.size()));
  put_u64(out, blob.size());
  for (const SearchDocument& document : documents) {
    put_text(out, document.path);
    put_u64(out, document.offset);
    put_u64(out, document.length);
    put_u64(out, document.modified_ns);
    put_u64(out, document.size);
    put_text(out, document.title);
    put_text(out, document.facets);
  }
  out.append(blob);
  return out;
}

namespace {

constexpr std::string_view kWriteFailed = "Failed to write the search index: ";

// A search may come before any listing has made the cache folder; it is
// made as the note cache makes it.
Status make_index_folder(const fs::path& index_path) {
  if (Status made = vault::cache::ensure_cache_parent_dir(index_path); !made) {
    return fail(std::string(kWriteFailed) + made.error());
  }
  return {};
}

// The outcome of an index file's atomic replace, counted when it stands.
Status index_written(const FileResult& written) {
  // Once renamed, the index is in place; only its flush to disk is in doubt.
  if (!written && written.error().step != FileStep::SyncFolder) {
    return fail(std::string(kWriteFailed) + written.error().code.message());
  }
  detail::bump(detail::index_counters().index_files_written);
  return {};
}

}  // namespace

Status write_search_index_file(const fs::path& index_path, std::string_view bytes) {
  if (Status made = make_index_folder(index_path); !made) return made;
  return index_written(replace_file(index_path, bytes, created_through_umask(fs::perms(0644))));
}

Result<WrittenIndexFile> write_search_index_parts(const fs::path& index_path, const IndexFileParts& parts) {
  const std::vector<SearchDocument>& documents = *parts.documents;
  const std::vector<std::string_view>& bodies = *parts.bodies;
  if (Status made = make_index_folder(index_path); !made) return fail(made.error());
  std::uint64_t blob_length = 0;
  for (const std::string_view body : bodies) blob_length += body.size();

  WrittenIndexFile result;
  // Per document, the file position of its path (the record's texts follow
  // at fixed distances from it).
  std::vector<std::uint64_t> path_positions(documents.size());
  std::uint64_t expected_size = 0;
  auto content = [&](FileSink& sink) -> std::error_code {
    sink.write(kIndexMagic);
    put_u32_to(sink, kIndexVersion);
    sink.put(parts.hide_ignored ? '\1' : '\0');
    put_u32_to(sink, static_cast<std::uint32_t>(documents.size()));
    put_u64_to(sink, blob_length);
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < documents.size(); ++i) {
      const SearchDocument& document = documents[i];
      put_u32_to(sink, static_cast<std::uint32_t>(document.path.size()));
      path_positions[i] = sink.written();
      sink.write(document.path);
      put_u64_to(sink, offset);
      put_u64_to(sink, bodies[i].size());
      put_u64_to(sink, document.modified_ns);
      put_u64_to(sink, document.size);
      put_u32_to(sink, static_cast<std::uint32_t>(document.title.size()));
      sink.write(document.title);
      put_u32_to(sink, static_cast<std::uint32_t>(document.facets.size()));
      sink.write(document.facets);
      offset += bodies[i].size();
    }
    result.blob_offset = sink.written();
    for (const std::string_view body : bodies) sink.write(body);
    expected_size = sink.written();
    return sink.error() != 0 ? std::error_code(sink.error(), std::generic_category()) : std::error_code{};
  };
  AtomicWriteOptions options = created_through_umask(fs::perms(0644));
  // The temp file is mapped once complete, so the index in memory is
  // backed by exactly what was written, whoever replaces the file later.
  options.before_rename = [&](const fs::path& temp_file) -> std::error_code {
    auto mapped = map_file(temp_file);
    if (!mapped) return mapped.error();
    if (mapped->size() != expected_size) return std::make_error_code(std::errc::io_error);
    result.mapping = std::move(*mapped);
    return {};
  };
  if (Status written = index_written(replace_file_with(index_path, content, options)); !written) {
    return fail(written.error());
  }
  // Views stay valid as the mapping moves: the mapped pages do not.
  const std::string_view image = result.mapping.view();
  result.documents.reserve(documents.size());
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    SearchDocument written_document = documents[i];
    std::size_t at = path_positions[i];
    written_document.path = image.substr(at, documents[i].path.size());
    at += documents[i].path.size() + kRecordNumbersSize + 4;
    written_document.title = image.substr(at, documents[i].title.size());
    at += documents[i].title.size() + 4;
    written_document.facets = image.substr(at, documents[i].facets.size());
    written_document.offset = offset;
    written_document.length = bodies[i].size();
    offset += bodies[i].size();
    result.documents.push_back(written_document);
  }
  return result;
}

}  // namespace brelto::search_index
