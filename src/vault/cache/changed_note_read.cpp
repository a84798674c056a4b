#include "vault/cache/changed_note_read.hpp"

#include <sys/stat.h>

#include <atomic>

#include "paths/path_text.hpp"
#include "vault/entries/file_entry.hpp"
#include "vault/entries/file_kind.hpp"
#include "vault/entries/markdown_entry.hpp"

namespace brelto::vault::cache {

namespace {

std::atomic<std::uint64_t> entry_reads{0};

}  // namespace

std::optional<vault::VaultEntry> read_changed_note_entry(const std::filesystem::path& vault,
                                                         std::string_view relative_path) {
  const std::filesystem::path file = vault / std::filesystem::path(relative_path);
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  if (vault::file_kind_for_path(file) != vault::file_kind::markdown) return std::nullopt;
  // Links are followed here as in the full scan, so a link to a note reads
  // as that note in both modes. Anything but a regular file (a FIFO, a
  // device) would block or mislead the reader and is left out.
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  entry_reads.fetch_add(1, std::memory_order_relaxed);
  auto entry = paths::has_md_extension(file) ? vault::read_markdown_entry(file) : vault::read_file_entry(file);
  if (!entry) return std::nullopt;
  return std::move(*entry);
}

std::uint64_t note_reads_for_testing() { return entry_reads.load(std::memory_order_relaxed); }

}  // namespace brelto::vault::cache
