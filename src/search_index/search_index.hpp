#pragma once
// The keyword search index of a vault: every Markdown note's lower-cased
// title, facets, file stamp and lower-cased text. Kept in memory in the
// vault's registry slot and on disk, one binary file per vault in the cache
// folder, so a new process does not read every note again.
//
// File layout (all integers little-endian):
//   header, 25 bytes: "BRLSRCH1", u32 version 2, u8 hide_ignored,
//                     u32 document count, u64 blob length
//   per document:     u32 + path, u64 offset, u64 length, u64 modified_ns,
//                     u64 size, u32 + title, u32 + facets JSON
//   blob:             the lower-cased bodies back to back; nothing after.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "search_index/doc_facets.hpp"
#include "search_index/facet_summary.hpp"

namespace brelto::search_index {

inline constexpr std::string_view kIndexMagic = "BRLSRCH1";
inline constexpr std::uint32_t kIndexVersion = 2;
inline constexpr std::size_t kIndexHeaderSize = 25;
inline constexpr std::size_t kRecordFixedSize = 44;
// Bodies are held in memory up to this blob length (inclusive).
inline constexpr std::uint64_t kBlobMemoryLimit = 64ULL * 1024 * 1024;
// A file's document count never reserves more than this up front.
inline constexpr std::size_t kMaxReservedDocuments = 4096;

struct SearchDocument {
  DocFacets facets;
  std::string path;    // the note file's path as text
  std::string title;   // lower-cased
  std::uint64_t offset = 0;  // body range in the blob
  std::uint64_t length = 0;
  std::uint64_t modified_ns = 0;  // the note file's stamp when built
  std::uint64_t size = 0;

  bool operator==(const SearchDocument&) const = default;
};

// Built once, never changed afterwards: shared between the registry slot and
// every search using it.
struct SearchIndex {
  SearchFacets facets;  // over all documents
  std::filesystem::path vault_path;  // as the caller gave it
  std::vector<SearchDocument> documents;  // file order
  std::string blob;  // the bodies; empty when !blob_in_memory
  std::filesystem::path index_path;
  std::uint64_t blob_offset = 0;  // file position of the blob's first byte
  bool hide_ignored = false;
  bool blob_in_memory = false;
};

// The vault's current index: the in-memory one while the vault was not
// marked stale, else refreshed against the vault (only new, changed or
// doubtful notes read again) and written back when anything changed. None
// when no index is available; never reports an error.
std::shared_ptr<const SearchIndex> load_search_index(const std::filesystem::path& cache_root,
                                                     const std::filesystem::path& vault, bool hide_ignored);

// cache_root / "<16 hex digits of fnv1a64(search_index_key_of(vault))>-search.idx".
std::filesystem::path search_index_path(const std::filesystem::path& cache_root, const std::filesystem::path& vault);

// The whole file, checked; `vault` becomes the index's vault_path. Does not
// look at hide_ignored beyond reading it.
Result<SearchIndex> read_search_index_file(const std::filesystem::path& index_path,
                                           const std::filesystem::path& vault);

// The checks and the decoding of read_search_index_file over bytes already
// read; `index_path` is only recorded in the result.
Result<SearchIndex> parse_search_index(std::string_view bytes, const std::filesystem::path& index_path,
                                       const std::filesystem::path& vault);

// The bytes of an index file for `documents` over `blob`.
std::string encode_search_index(const std::vector<SearchDocument>& documents, std::string_view blob,
                                bool hide_ignored);

// Through a "<name>.<uuid>.tmp" sibling renamed over `index_path`; no flush.
// A missing cache folder is created first, as for the note cache.
// "Failed to write the search index: {}".
Status write_search_index_file(const std::filesystem::path& index_path, std::string_view bytes);

// The document's facets as compact JSON; "{}" should that fail.
std::string doc_facets_json(const SearchDocument& document);

SearchFacets summarize_facets(const std::vector<SearchDocument>& documents);

// Bounds-checked little-endian reads over a whole index file. A read past
// the end fails with "search index is truncated"; read_string fails on bytes
// that are not UTF-8 with "search index holds invalid UTF-8".
class IndexCursor {
 public:
  explicit IndexCursor(std::string_view bytes, std::size_t position = 0) : bytes_(bytes), position_(position) {}

  Result<std::uint32_t> read_u32();
  Result<std::uint64_t> read_u64();
  Result<std::string_view> read_bytes(std::uint64_t count);
  Result<std::string> read_string(std::uint64_t count);

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return bytes_.size() - position_; }

 private:
  std::string_view bytes_;
  std::size_t position_;
};

// Process-wide totals since start, for tests and diagnostics (relaxed).
struct SearchIndexCounters {
  std::uint64_t notes_read = 0;         // note files read during refreshes
  std::uint64_t index_files_read = 0;   // read_search_index_file calls that opened a file
  std::uint64_t index_files_written = 0;  // successful write_search_index_file calls
  std::uint64_t loads = 0;              // load_search_index calls
  std::uint64_t refreshes = 0;          // loads that went past the fast path
};
SearchIndexCounters search_index_counters();

}  // namespace brelto::search_index
