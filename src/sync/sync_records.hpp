#pragma once
// The two tables a vault's sync keeps: this device's state (`state.json` in
// the vault folder `.brelto-sync`, pretty-printed) and the remote manifest
// ("manifest.json", compact), both mapping a vault-relative path to the
// version of a file, or to its deletion (a tombstone).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

#include "base/result.hpp"

namespace brelto::sync {

struct ManifestEntry {
  std::string hash;  // SHA-256 of the bytes, 64 lower-case hexadecimal digits
  std::string device;
  std::uint64_t mtime = 0;  // milliseconds since the Unix epoch
  // Set on a tombstone: when the deletion was recorded.
  std::optional<std::uint64_t> deleted_at;

  bool is_tombstone() const { return deleted_at.has_value(); }
  bool operator==(const ManifestEntry&) const = default;
};

// Keys compare as bytes, so the tables iterate (and are written) in UTF-8
// byte order.
using EntryMap = std::map<std::string, ManifestEntry>;

struct SyncState {
  std::string device_id;
  EntryMap files;
  std::uint64_t scanned_at_ms = 0;
  bool operator==(const SyncState&) const = default;
};

struct Manifest {
  std::uint8_t version = 0;
  EntryMap files;
  bool operator==(const Manifest&) const = default;
};

std::string encode_sync_state(const SyncState& state);
std::string encode_manifest(const Manifest& manifest);

Result<SyncState> parse_sync_state(std::string_view bytes);
Result<Manifest> parse_manifest(std::string_view bytes);
// A `files` table on its own.
Result<EntryMap> parse_entry_map(std::string_view bytes);

// Writes `state` to "<name>.json.tmp" beside `file` (no flush) and renames
// it over `file`, creating the missing folders first. A failed rename
// leaves the previous file and the temp file beside it.
tl::expected<void, std::error_code> write_sync_state(const std::filesystem::path& file, const SyncState& state);

}  // namespace brelto::sync
