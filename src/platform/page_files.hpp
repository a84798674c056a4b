#pragma once
// The page's built files, carried in the executable as brotli streams and
// found by path through a static perfect-hash table (hash and displace).
// Everything here refers to constants of the executable; nothing is copied
// and nothing changes, so any number of threads may use it at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brelto::platform {

enum class CspHashKind { Script, Style };

struct PageCspHash {
  CspHashKind kind = CspHashKind::Script;
  // "'sha256-<base64>'", ready for a policy's source list.
  std::string_view text;
};

struct PageFileEntry {
  std::string_view path;  // "/index.html"
  std::string_view data;  // one complete brotli stream
};

struct PageHtmlHashes {
  std::string_view path;
  std::span<const PageCspHash> hashes;
};

struct PhfDisplacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

// The slot a path falls in for a table of `entry_count` entries; the
// generator places every entry by this same function.
std::size_t phf_slot(std::string_view path, std::uint64_t hash_key, std::span<const PhfDisplacement> displacements,
                     std::size_t entry_count);

template <class Entry>
struct PathPerfectHashMap {
  std::uint64_t hash_key = 0;
  std::span<const PhfDisplacement> displacements;
  std::span<const Entry> entries;

  // The entry whose path is exactly `path` (same length, same bytes).
  const Entry* find(std::string_view path) const {
    if (displacements.empty() || entries.empty()) return nullptr;
    const Entry& entry = entries[phf_slot(path, hash_key, displacements, entries.size())];
    return entry.path == path ? &entry : nullptr;
  }
};

class EmbeddedPageFiles {
 public:
  EmbeddedPageFiles() = default;
  EmbeddedPageFiles(PathPerfectHashMap<PageFileEntry> files, std::span<const PageCspHash> shared_hashes,
                    PathPerfectHashMap<PageHtmlHashes> html_hashes)
      : files_(files), shared_hashes_(shared_hashes), html_hashes_(html_hashes) {}

  void prepare() const {}
  // The decoded content, or none when `path` is no key or its stream does
  // not decode completely.
  std::optional<std::string> fetch_file(std::string_view path) const;
  // Every entry in slot order with its still compressed bytes.
  std::span<const PageFileEntry> list_files() const { return files_.entries; }
  // The shared script hashes, then those of the HTML file `path`, if any.
  std::vector<PageCspHash> csp_hashes_for(std::string_view path) const;

  const PathPerfectHashMap<PageFileEntry>& files() const { return files_; }
  std::span<const PageCspHash> shared_hashes() const { return shared_hashes_; }
  const PathPerfectHashMap<PageHtmlHashes>& html_hashes() const { return html_hashes_; }

 private:
  PathPerfectHashMap<PageFileEntry> files_;
  std::span<const PageCspHash> shared_hashes_;
  PathPerfectHashMap<PageHtmlHashes> html_hashes_;
};

// Decodes one complete brotli stream; none when it is broken or cut short.
std::optional<std::string> decode_brotli_stream(std::string_view data);

}  // namespace brelto::platform
