#pragma once
// The keyword search index of a vault: every Markdown note's lower-cased
// title, facets, file stamp and lower-cased text. Kept in memory in the
// vault's registry slot and on disk, one binary file per vault in the cache
// folder, so a new process does not read every note again. The file is
// mapped, not read: the bodies stay in the mapping, and a refresh writes the
// new file from the old mapping's bodies and the notes it read again.
//
// File layout (all integers little-endian):
//   header, 25 bytes: "BRLSRCH1", u32 version 3, u8 hide_ignored,
//                     u32 document count, u64 blob length
//   per document:     u32 + path, u64 offset, u64 length, u64 modified_ns,
//                     u64 size, u32 + title, u32 + facets (the binary form
//                     of doc_facets.hpp)
//   blob:             the lower-cased bodies back to back; nothing after.
// Documents are in the byte order of their paths (scan_index_note_stamps).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/result.hpp"
#include "search_index/doc_facets.hpp"
#include "search_index/facet_summary.hpp"

namespace brelto::search_index {

inline constexpr std::string_view kIndexMagic = "BRLSRCH1";
inline constexpr std::uint32_t kIndexVersion = 3;
inline constexpr std::size_t kIndexHeaderSize = 25;
inline constexpr std::size_t kRecordFixedSize = 44;

// Small and cheap to make: the texts are views into the index's storage
// (its mapped file, or `owned_texts` when it is kept in memory alone).
struct SearchDocument {
  std::string_view path;    // the note file's path as text
  std::string_view title;   // lower-cased
  std::string_view facets;  // the binary form of doc_facets.hpp, as stored
  std::uint64_t offset = 0;  // body range in the blob
  std::uint64_t length = 0;
  std::uint64_t modified_ns = 0;  // the note file's stamp when built
  std::uint64_t size = 0;

  bool operator==(const SearchDocument&) const = default;
};

// The document's facets decoded; empty when the stored bytes do not read
// back (the filter then only lacks this note's data).
DocFacets document_facets(const SearchDocument& document);

// Built once, never changed afterwards: shared between the registry slot and
// every search using it. A copy shares the storage of the bodies and texts.
struct SearchIndex {
  SearchFacets facets;  // over all documents
  std::filesystem::path vault_path;  // as the caller gave it
  std::vector<SearchDocument> documents;  // file order
  // The bodies back to back: a view into `mapping` (the index file) or,
  // when the file could not be written, into `owned_blob`.
  std::string_view blob;
  std::shared_ptr<const MappedFile> mapping;
  std::shared_ptr<const std::string> owned_blob;
  // The documents' paths, titles and facets when they are not in
  // `mapping` (the file could not be written).
  std::shared_ptr<const std::string> owned_texts;
  std::filesystem::path index_path;
  std::uint64_t blob_offset = 0;  // file position of the blob's first byte
  // Notes last written before this instant (ns since 1970) were read before
  // it: the mapped file's last write, 0 when unknown.
  std::uint64_t indexed_before_ns = 0;
  bool hide_ignored = false;
};

// The vault's current index: the in-memory one while the vault was not
// marked stale, else refreshed against the vault (only new, changed or
// doubtful notes read again) and written back when anything changed. None
// when no index is available; never reports an error.
std::shared_ptr<const SearchIndex> load_search_index(const std::filesystem::path& cache_root,
                                                     const std::filesystem::path& vault, bool hide_ignored);

// cache_root / "<16 hex digits of fnv1a64(search_index_key_of(vault))>-search.idx".
std::filesystem::path search_index_path(const std::filesystem::path& cache_root, const std::filesystem::path& vault);

// The whole file, mapped and checked (records decoded in parallel, bodies
// left in the mapping); `vault` becomes the index's vault_path. Does not
// look at hide_ignored beyond reading it.
Result<SearchIndex> read_search_index_file(const std::filesystem::path& index_path,
                                           const std::filesystem::path& vault);

// read_search_index_file in two steps, so that the decoding can run on
// another thread while the opening (which counts as a read of the calling
// thread) stays on the caller's: the file mapped, or why not; then the
// mapping's pages asked for and its bytes checked and decoded.
Result<std::shared_ptr<const MappedFile>> map_search_index_file(const std::filesystem::path& index_path);
Result<SearchIndex> decode_mapped_search_index(std::shared_ptr<const MappedFile> mapping,
                                               const std::filesystem::path& index_path,
                                               const std::filesystem::path& vault);

// The checks and the decoding of read_search_index_file over bytes already
// read; `index_path` is only recorded in the result. The blob and the
// documents' texts are views into `bytes`, which the caller keeps alive (and
// records as the mapping or owned storage).
Result<SearchIndex> parse_search_index(std::string_view bytes, const std::filesystem::path& index_path,
                                       const std::filesystem::path& vault);

// A note's text as the index stores it: its full Unicode lower case
// (text::unicode_lowercase), found line by line so that the lines without
// a non-ASCII byte take the ASCII path. The same bytes as lowering the whole
// text: no case rule looks across a line break.
std::string lowercase_note_text(std::string_view text);

// Asks the kernel to map every page of `mapping` now, in one call, rather
// than fault each page in at its first touch; a hint that may be refused.
void map_all_pages(const MappedFile& mapping);

// The bytes of an index file for `documents` over `blob`.
std::string encode_search_index(const std::vector<SearchDocument>& documents, std::string_view blob,
                                bool hide_ignored);

// What an index file is written from: the documents (their texts and
// facets as they are to be stored) with their bodies (views into the old
// mapping or into new texts), in file order. The documents' offsets and
// lengths are not looked at: the file's follow from the bodies.
struct IndexFileParts {
  const std::vector<SearchDocument>* documents = nullptr;
  const std::vector<std::string_view>* bodies = nullptr;
  bool hide_ignored = false;
};

// Where the pieces of a written file lie in it.
struct WrittenIndexFile {
  MappedFile mapping;  // the new file as renamed into place
  std::vector<SearchDocument> documents;  // as written, texts viewed in `mapping`
  std::uint64_t blob_offset = 0;
};

// Streams the file (no whole image in memory) through a temp sibling renamed
// over `index_path`, and maps it before the rename; errors as
// write_search_index_file.
Result<WrittenIndexFile> write_search_index_parts(const std::filesystem::path& index_path, const IndexFileParts& parts);

// Through a "<name>.<uuid>.tmp" sibling renamed over `index_path`; no flush.
// A missing cache folder is created first, as for the note cache.
// "Failed to write the search index: {}".
Status write_search_index_file(const std::filesystem::path& index_path, std::string_view bytes);

// The document's facets in the binary form the file stores.
std::string doc_facets_bytes(const SearchDocument& document);

// Tallied straight from the stored facets: a document whose facets do not
// read back counts nothing.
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
