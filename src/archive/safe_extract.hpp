#pragma once
// Unpacking ZIP archives that come from outside (a plugin package, a
// downloaded vault template) into a folder, and nothing outside it: every
// entry name is turned into a plain relative path or the archive is
// refused, the entry count and the expanded size are capped, and no entry
// ever becomes a link. Blocking; the caller picks the thread and unpacks
// into a fresh staging folder of its own, which it removes after a failure
// (nothing written is removed here).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::archive {

inline constexpr std::uint64_t kMaxArchiveEntries = 20000;
inline constexpr std::uint64_t kMaxExpandedMiB = 512;

struct ExtractLimits {
  std::uint64_t max_entries = kMaxArchiveEntries;
  // The most the file entries may declare together, in MiB.
  std::uint64_t max_expanded_mib = kMaxExpandedMiB;
  // The same in bytes (a test sets a small cap here; the message still
  // names the MiB).
  std::uint64_t max_expanded_bytes = kMaxExpandedMiB * 1024 * 1024;
};

// Unpacks every entry of the ZIP archive at `archive` into `destination`
// (created with its parents when missing); existing files at an entry's
// place are overwritten, never through a link. Entry attributes are not
// applied: a link entry becomes a plain file holding the link's text. The
// sizes the entries declare are added up and capped before anything of an
// entry is written, and an entry that inflates past its declared size
// fails, so no more than the cap is ever written.
Status extract_archive_safely(const std::filesystem::path& archive, const std::filesystem::path& destination,
                              const ExtractLimits& limits = {});

// An entry name as a relative path: "/" and "\" both separate, empty and
// "." pieces are dropped; a name beginning with "/" or "\", a ".." piece or
// a piece holding ":" gives none, as does a name with no piece left.
std::optional<std::filesystem::path> safe_archive_entry_path(std::string_view name);

// The stored name bytes as text: themselves when valid UTF-8, otherwise
// read as code page 437.
std::string decode_entry_name(std::string_view stored);

// The folder that holds an unpacked archive's content: its one top-level
// subfolder (a real folder, not a link) when that is the only entry whose
// name does not begin with ".", otherwise the folder itself. "Could not read
// '{}': {}" when the folder cannot be listed.
Result<std::filesystem::path> unpacked_content_root(const std::filesystem::path& folder);

// The same lookup under the name the template import knows it by.
inline Result<std::filesystem::path> archive_content_root(const std::filesystem::path& folder) {
  return unpacked_content_root(folder);
}

}  // namespace brelto::archive
