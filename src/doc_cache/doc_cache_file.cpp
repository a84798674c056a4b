#include "doc_cache/doc_cache_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/digest.hpp"
#include "doc_cache/doc_cache_record.hpp"
#include "paths/path_forms.hpp"
#include "vault/cache/cache_root.hpp"

namespace brelto::doc_cache {

namespace fs = std::filesystem;

namespace {

// The whole file, or false for anything that keeps it from being read.
bool read_whole_file(const fs::path& file, std::string& out) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::uint64_t entry_size(const CacheEntry& entry) {
  return static_cast<std::uint64_t>(entry.document.size()) + static_cast<std::uint64_t>(entry.json.size());
}

fs::path doc_cache_path(const fs::path& vault_path) {
  const std::string digest = sha256_hex(vault::path_to_text(vault_path));
  return vault_cache::cache_root_dir() / ("doc-cache-" + digest.substr(0, 16) + ".json");
}

DocCacheFile new_doc_cache_file(const fs::path& vault_path) {
  DocCacheFile file;
  file.vault_path = vault::path_to_text(vault_path);
  return file;
}

bool parse_doc_cache_text(std::string_view text, DocCacheFile& out) {
  auto parsed = json::read<DocCacheFile>(text);
  if (!parsed) return false;
  out = std::move(*parsed);
  return true;
}

DocCacheFile read_doc_cache(const fs::path& vault_path, const fs::path& cache_file) {
  std::string bytes;
  DocCacheFile file;
  if (!read_whole_file(cache_file, bytes) || !parse_doc_cache_text(bytes, file)) return new_doc_cache_file(vault_path);
  if (file.magic != kDocCacheMagic || file.version != kDocCacheVersion) return new_doc_cache_file(vault_path);
  std::string text = vault::path_to_text(vault_path);
  if (!file.vault_path.empty() && file.vault_path != text) return new_doc_cache_file(vault_path);
  file.vault_path = std::move(text);
  return file;
}

std::string doc_cache_file_text(const DocCacheFile& file) { return json::write_compact(file); }

}  // namespace brelto::doc_cache
