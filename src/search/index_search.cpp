#include "search/index_search.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "search/match.hpp"
#include "search/note_text_file.hpp"
#include "search/result_order.hpp"
#include "search/scoring.hpp"
#include "search/search_text.hpp"
#include "search_index/doc_facets.hpp"
#include "text/utf8.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"

namespace brelto::search {

namespace {

using search_index::SearchDocument;
using search_index::SearchIndex;

constexpr std::size_t kBlobReadBuffer = 1048576;

struct Scored {
  std::size_t position = 0;
  double score = 0;
};

// The index file read front to back through one 1 MiB buffer. A body that
// fits the buffer is handed out as a view into it (what is left of the
// buffer moves to its front before the next read); a longer one is copied
// into a buffer of its own.
class BlobReader {
 public:
  ~BlobReader() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool open(const std::filesystem::path& path, std::uint64_t offset) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < offset) return false;
    left_ = static_cast<std::uint64_t>(info.st_size) - offset;
    buffer_.resize(kBlobReadBuffer);
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
  }

  // The next `length` bytes; none at the end of the file or on an error.
  // The view lasts until the next call.
  std::optional<std::string_view> next(std::uint64_t length) {
    // What the file held when it was opened bounds every body, so a
    // damaged length never makes a huge allocation.
    if (length > left_) return std::nullopt;
    left_ -= length;
    const auto count = static_cast<std::size_t>(length);
    if (count > buffer_.size()) {
      large_.resize(count);
      const std::size_t buffered = end_ - begin_;
      std::memcpy(large_.data(), buffer_.data() + begin_, buffered);
      begin_ = end_ = 0;
      if (!read_fully(large_.data() + buffered, count - buffered)) return std::nullopt;
      return std::string_view(large_);
    }
    if (end_ - begin_ < count) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      while (end_ < count) {
        const std::size_t got = read_some(buffer_.data() + end_, buffer_.size() - end_);
        if (got == 0) return std::nullopt;
        end_ += got;
      }
    }
    const std::string_view body(buffer_.data() + begin_, count);
    begin_ += count;
    return body;
  }

 private:
  // 0 at the end of the file or on an error.
  std::size_t read_some(char* out, std::size_t room) {
    for (;;) {
      const ssize_t got = ::read(fd_, out, room);
      if (got < 0 && errno == EINTR) continue;
      return got <= 0 ? 0 : static_cast<std::size_t>(got);
    }
  }

  bool read_fully(char* out, std::size_t count) {
    while (count > 0) {
      const std::size_t got = read_some(out, count);
      if (got == 0) return false;
      out += got;
      count -= got;
    }
    return true;
  }

  int fd_ = -1;
  std::uint64_t left_ = 0;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string large_;
};

// The document's body as a slice of the in-memory blob; none when its range
// does not fit the blob or splits a character.
std::optional<std::string_view> blob_body(std::string_view blob, const SearchDocument& document) {
  const std::uint64_t end = document.offset + document.length;
  if (end < document.offset || end > blob.size()) return std::nullopt;
  const auto begin = static_cast<std::size_t>(document.offset);
  if (!is_char_boundary(blob, begin) || !is_char_boundary(blob, static_cast<std::size_t>(end))) return std::nullopt;
  return blob.substr(begin, static_cast<std::size_t>(document.length));
}

class DocumentScorer {
 public:
  DocumentScorer(const SearchQuery& query, const FilterMatcher& filter)
      : finders_(prepare_terms(query.terms)), filter_(filter) {}

  void offer(std::size_t position, const SearchDocument& document, std::string_view body) {
    // The filter first: a document it refuses costs no text search.
    if (!filter_.matches(document.facets)) return;
    if (auto score = score_search_document(std::span<const TermFinder>(finders_), document.title, body)) {
      scored_.push_back({position, *score});
    }
  }

  std::vector<Scored> take() { return std::move(scored_); }

 private:
  std::vector<TermFinder> finders_;
  const FilterMatcher& filter_;
  std::vector<Scored> scored_;
};

std::optional<std::vector<Scored>> score_documents(const SearchIndex& index, const SearchQuery& query,
                                                   const FilterMatcher& filter) {
  DocumentScorer scorer(query, filter);
  const auto& documents = index.documents;
  if (index.blob_in_memory) {
    const std::string_view blob = index.blob;
    for (std::size_t i = 0; i < documents.size(); ++i) {
      if (const auto body = blob_body(blob, documents[i])) scorer.offer(i, documents[i], *body);
    }
    return scorer.take();
  }
  // The bodies lie back to back in document order: all are read, whatever
  // the filter says, to stay in step with the file.
  BlobReader reader;
  if (!reader.open(index.index_path, index.blob_offset)) return std::nullopt;
  std::string repaired;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    auto body = reader.next(documents[i].length);
    if (!body) return std::nullopt;
    if (!text::is_utf8(*body)) {
      repaired = text::utf8_lossy(*body);
      body = repaired;
    }
    scorer.offer(i, documents[i], *body);
  }
  return scorer.take();
}

// Whether the note as it is now (its parts and metadata) still passes the
// filter; the dates of the file stand in for those its frontmatter lacks.
bool still_passes(const FilterMatcher& filter, const SearchDocument& document, const vault::NoteParts& note,
                  const vault::NoteMetadata& metadata) {
  if (!filter.has_criteria()) return true;
  const auto times = note_file_times(document.path);
  return filter.matches(search_index::build_search_document(note, metadata, times.created, times.modified));
}

std::vector<SearchResult> scored_results(const SearchIndex& index, const SearchQuery& query,
                                         const FilterMatcher& filter, std::vector<Scored> scored,
                                         std::uint64_t limit) {
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
  std::vector<SearchResult> results;
  for (const auto& candidate : scored) {
    if (results.size() >= limit) break;
    const auto& document = index.documents[candidate.position];
    const auto text = read_note_text(document.path);
    if (!text) continue;
    const vault::NoteParts note = vault::read_note_parts(*text);
    const vault::NoteMetadata metadata = vault::parse_note_metadata(note);
    if (!still_passes(filter, document, note, metadata)) continue;
    // The note may have changed since it was indexed: it must still match.
    if (auto result = match_search_document(query, document.path, note, metadata)) {
      results.push_back(std::move(*result));
    }
  }
  return results;
}

std::vector<SearchResult> listed_results(const SearchIndex& index, const SearchQuery& query,
                                         const FilterMatcher& filter, std::uint64_t limit) {
  std::vector<std::size_t> listed;
  for (std::size_t i = 0; i < index.documents.size(); ++i) {
    if (filter.matches(index.documents[i].facets)) listed.push_back(i);
  }
  std::stable_sort(listed.begin(), listed.end(), [&](std::size_t a, std::size_t b) {
    const auto& left = index.documents[a];
    const auto& right = index.documents[b];
    return newer_first(left.facets.modified, left.path, right.facets.modified, right.path);
  });
  std::vector<SearchResult> results;
  for (const std::size_t position : listed) {
    if (results.size() >= limit) break;
    const auto& document = index.documents[position];
    const auto text = read_note_text(document.path);
    if (!text) continue;
    const vault::NoteParts note = vault::read_note_parts(*text);
    const vault::NoteMetadata metadata = vault::parse_note_metadata(note);
    if (!still_passes(filter, document, note, metadata)) continue;
    results.push_back(unscored_search_hit(query, document.path, note, metadata));
  }
  return results;
}

}  // namespace

std::optional<std::vector<SearchResult>> search_loaded_index(const SearchIndex& index, const SearchQuery& query,
                                                             std::uint64_t limit) {
  if (limit == 0) return std::vector<SearchResult>{};
  const FilterMatcher filter(query.filter);
  if (query.terms.empty()) {
    if (!filter.has_criteria()) return std::vector<SearchResult>{};
    return listed_results(index, query, filter, limit);
  }
  auto scored = score_documents(index, query, filter);
  if (!scored) return std::nullopt;
  return scored_results(index, query, filter, std::move(*scored), limit);
}

}  // namespace brelto::search
