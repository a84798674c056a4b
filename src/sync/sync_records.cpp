/*
 * Binds the sync tables to the JSON record layer: the three Record specializations name each
 * field's key, and the encode and parse functions hand the structs to the generic JSON read and
 * write calls, the state pretty-printed and the manifest compact. write_sync_state stores a state
 * by writing a temp file beside the target and renaming it over the old one.
 */
#include "sync/sync_records.hpp"

#include <tuple>

#include "base/atomic_file.hpp"
#include "json/record.hpp"
#include "json/record_fields.hpp"

namespace brelto::json {

template <>
struct Record<sync::ManifestEntry> {
  using R = sync::ManifestEntry;
  static constexpr std::string_view name = "ManifestEntry";
  // deleted_at is marked defaulted and skipped when unset, so a live entry is written without the
  // key, and a record lacking it reads back with no deletion time, as a non-tombstone; hash,
  // device and mtime are not marked defaulted.
  static constexpr auto fields = std::tuple{field("hash", &R::hash), field("device", &R::device),
                                            field("mtime", &R::mtime),
                                            field("deleted_at", &R::deleted_at).defaulted().skip_if_unset()};
};

template <>
struct Record<sync::SyncState> {
  using R = sync::SyncState;
  static constexpr std::string_view name = "SyncState";
  // Only scanned_at_ms is marked defaulted here, so a state record written without it can still be
  // read, the field then holding its declared zero.
  static constexpr auto fields = std::tuple{field("device_id", &R::device_id), field("files", &R::files),
                                            field("scanned_at_ms", &R::scanned_at_ms).defaulted()};
};

template <>
struct Record<sync::Manifest> {
  using R = sync::Manifest;
  static constexpr std::string_view name = "Manifest";
  static constexpr auto fields = std::tuple{field("version", &R::version), field("files", &R::files)};
};

}  // namespace brelto::json

namespace brelto::sync {

std::string encode_sync_state(const SyncState& state) { return json::write_pretty(state); }

std::string encode_manifest(const Manifest& manifest) { return json::write_compact(manifest); }

Result<SyncState> parse_sync_state(std::string_view bytes) { return json::read<SyncState>(bytes); }

Result<Manifest> parse_manifest(std::string_view bytes) { return json::read<Manifest>(bytes); }

Result<EntryMap> parse_entry_map(std::string_view bytes) { return json::read<EntryMap>(bytes); }

tl::expected<void, std::error_code> write_sync_state(const std::filesystem::path& file, const SyncState& state) {
  std::error_code ec;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return tl::unexpected(ec);
  }
  const std::string bytes = encode_sync_state(state);
  std::filesystem::path temp = file;
  // replace_extension swaps only the last extension: "state.json" becomes "state.json.tmp", and a
  // name without one, "state", also becomes "state.json.tmp"; either way the temp file sits in the
  // same folder as the target.
  temp.replace_extension("json.tmp");
  // The state is rebuilt by the next pass when lost, so it skips the flush.
  InPlaceOptions options;
  options.sync = false;
  if (auto written = write_file_in_place(temp, bytes, options); !written) return tl::unexpected(written.error().code);
  // rename_file answers an error code that is set on failure; the temp file is then left where it
  // was written.
  if (auto renamed = rename_file(temp, file)) return tl::unexpected(renamed);
  return {};
}

}  // namespace brelto::sync
