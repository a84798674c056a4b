#include "search_index/search_index.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/fnv1a.hpp"
#include "base/text.hpp"
#include "platform/durable_file.hpp"
#include "search_index/index_counters.hpp"
#include "search_index/search_index_registry.hpp"
#include "search_index/search_index_testing.hpp"
#include "vault/cache/cache_root.hpp"

namespace brelto::search_index {

namespace fs = std::filesystem;

namespace detail {

namespace {
std::atomic<std::uint64_t> g_blob_memory_limit{kBlobMemoryLimit};
}  // namespace

std::uint64_t blob_memory_limit() { return g_blob_memory_limit.load(std::memory_order_relaxed); }

ScopedBlobMemoryLimit::ScopedBlobMemoryLimit(std::uint64_t limit)
    : previous_(g_blob_memory_limit.exchange(limit, std::memory_order_relaxed)) {}

ScopedBlobMemoryLimit::~ScopedBlobMemoryLimit() { g_blob_memory_limit.store(previous_, std::memory_order_relaxed); }

IndexCounters& index_counters() {
  static IndexCounters counters;
  return counters;
}

}  // namespace detail

SearchIndexCounters search_index_counters() {
  const auto& c = detail::index_counters();
  constexpr auto relaxed = std::memory_order_relaxed;
  return SearchIndexCounters{c.notes_read.load(relaxed), c.index_files_read.load(relaxed),
                             c.index_files_written.load(relaxed), c.loads.load(relaxed), c.refreshes.load(relaxed)};
}

namespace {

constexpr std::string_view kTruncated = "search index is truncated";

std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_text(std::string& out, std::string_view text) {
  // Texts longer than 4 GiB cannot be described; the reader would reject
  // such a file, so it is never trusted.
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

Result<std::string> read_text(IndexCursor& cursor) {
  auto length = cursor.read_u32();
  if (!length) return fail(length.error());
  return cursor.read_string(*length);
}

Result<SearchDocument> read_record(IndexCursor& cursor) {
  SearchDocument document;
  auto path = read_text(cursor);
  if (!path) return fail(path.error());
  document.path = std::move(*path);
  for (std::uint64_t* field : {&document.offset, &document.length, &document.modified_ns, &document.size}) {
    auto value = cursor.read_u64();
    if (!value) return fail(value.error());
    *field = *value;
  }
  auto title = read_text(cursor);
  if (!title) return fail(title.error());
  document.title = std::move(*title);
  auto facets_text = read_text(cursor);
  if (!facets_text) return fail(facets_text.error());
  // Facets that do not read back only cost the filter its data for this
  // note; the record itself is sound.
  if (auto facets = doc_facets_from_json(*facets_text)) document.facets = std::move(*facets);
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
  const std::uint64_t low = u32_at(bytes_, position_);
  const std::uint64_t high = u32_at(bytes_, position_ + 4);
  position_ += 8;
  return low | (high << 32);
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

std::string doc_facets_json(const SearchDocument& document) {
  try {
    return doc_facets_to_json(document.facets);
  } catch (...) {
    return "{}";
  }
}

SearchFacets summarize_facets(const std::vector<SearchDocument>& documents) {
  FacetTally tally;
  for (const SearchDocument& document : documents) tally_facets(tally, document.facets);
  return finish_facets(std::move(tally));
}

Result<SearchIndex> read_search_index_file(const fs::path& index_path, const fs::path& vault) {
  auto read = platform::read_file(index_path);
  if (!read) return fail("No search index to read: " + read.error());
  detail::bump(detail::index_counters().index_files_read);
  return parse_search_index(*read, index_path, vault);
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

  std::vector<SearchDocument> documents;
  documents.reserve(std::min<std::size_t>(*count, kMaxReservedDocuments));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto document = read_record(cursor);
    if (!document) return fail(document.error());
    documents.push_back(std::move(*document));
  }

  const std::size_t blob_offset = cursor.position();
  auto blob = cursor.read_bytes(*blob_length);
  if (!blob) return fail(blob.error());
  if (cursor.remaining() != 0) return fail("search index has trailing bytes");

  // Bodies must tile the blob exactly. Once the running sum passes 2^64 no
  // later offset can equal it.
  std::uint64_t total = 0;
  bool overflowed = false;
  for (const SearchDocument& document : documents) {
    if (overflowed || document.offset != total) return fail("search index offsets are inconsistent");
    overflowed = __builtin_add_overflow(total, document.length, &total);
  }
  if (overflowed || total != *blob_length) return fail("search index blob length is inconsistent");

  SearchIndex index;
  index.blob_in_memory = *blob_length <= detail::blob_memory_limit();
  if (index.blob_in_memory) {
    if (!is_valid_utf8(*blob)) return fail("search index blob is not UTF-8");
    index.blob.assign(*blob);
  }
  index.facets = summarize_facets(documents);
  index.vault_path = vault;
  index.documents = std::move(documents);
  index.index_path = index_path;
  index.blob_offset = blob_offset;
  index.hide_ignored = hide_ignored;
  return index;
}

std::string encode_search_index(const std::vector<SearchDocument>& documents, std::string_view blob,
                                bool hide_ignored) {
  std::vector<std::string> facets;
  facets.reserve(documents.size());
  std::size_t size = kIndexHeaderSize + blob.size();
  for (const SearchDocument& document : documents) {
    facets.push_back(doc_facets_json(document));
    size += kRecordFixedSize + document.path.size() + document.title.size() + facets.back().size();
  }

  std::string out;
  out.reserve(size);
  out.append(kIndexMagic);
  put_u32(out, kIndexVersion);
  out.push_back(hide_ignored ? '\1' : '\0');
  put_u32(out, static_cast<std::uint32_t>(documents.size()));
  put_u64(out, blob.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const SearchDocument& document = documents[i];
    put_text(out, document.path);
    put_u64(out, document.offset);
    put_u64(out, document.length);
    put_u64(out, document.modified_ns);
    put_u64(out, document.size);
    put_text(out, document.title);
    put_text(out, facets[i]);
  }
  out.append(blob);
  return out;
}

Status write_search_index_file(const fs::path& index_path, std::string_view bytes) {
  // A search may come before any listing has made the cache folder; it is
  // made as the note cache makes it.
  if (Status made = vault::cache::ensure_cache_parent_dir(index_path); !made) {
    return fail("Failed to write the search index: " + made.error());
  }
  auto written = replace_file(index_path, bytes, created_through_umask(fs::perms(0644)));
  // Once renamed, the index is in place; only its flush to disk is in doubt.
  if (!written && written.error().step != FileStep::SyncFolder) {
    return fail("Failed to write the search index: " + written.error().code.message());
  }
  detail::bump(detail::index_counters().index_files_written);
  return {};
}

}  // namespace brelto::search_index
