#pragma once
// The remote object store a vault syncs with, as the sync engine sees it:
// named objects that can be read, written (optionally only under a
// condition) and deleted, and the one error type of the whole sync layer.
//
// Below its configured location a vault's remote holds "manifest.json" and
// one object per distinct file content, "files/<sha256>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace brelto::sync {

struct SyncError {
  enum class Kind { Network, ManifestChanged, Io, Config };
  Kind kind = Kind::Network;
  std::string text;  // empty for ManifestChanged

  static SyncError network(std::string text) { return {Kind::Network, std::move(text)}; }
  static SyncError manifest_changed() { return {Kind::ManifestChanged, {}}; }
  static SyncError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static SyncError config(std::string text) { return {Kind::Config, std::move(text)}; }

  // "network error: {}", "remote manifest changed during sync",
  // "io error: {}", "configuration error: {}".
  std::string display() const;
};

template <class T>
using SyncResult = tl::expected<T, SyncError>;

inline tl::unexpected<SyncError> sync_fail(SyncError error) { return tl::unexpected<SyncError>(std::move(error)); }

struct RemoteObject {
  std::string bytes;
  // The ETag header exactly as sent, quotes included; none when missing or
  // holding anything but tabs and visible ASCII.
  std::optional<std::string> etag;
};

// When a write may go ahead.
struct PutCondition {
  // Only over the object with this entity tag (If-Match).
  std::optional<std::string> if_match;
  // Only where no object exists yet (If-None-Match: *).
  bool if_none_match_any = false;
};

class SyncBackend {
 public:
  virtual ~SyncBackend() = default;

  // "s3" or "webdav".
  virtual std::string_view backend_name() const = 0;
  // The object, or none when the store has no object of that key.
  virtual SyncResult<std::optional<RemoteObject>> get_object(std::string_view key) = 0;
  // The new entity tag (empty when the store sent none usable). A refused
  // condition is ManifestChanged.
  virtual SyncResult<std::string> put_object(std::string_view key, std::string_view body,
                                             const PutCondition& condition) = 0;
  // An object that is already gone counts as deleted.
  virtual SyncResult<void> delete_object(std::string_view key) = 0;
};

// The URL path form of a '/'-separated path: each segment percent-encoded
// (RFC 3986 unreserved characters kept, every other byte as %XX in upper
// case), every '/' kept where it was, empty segments included.
std::string percent_encode_path(std::string_view path);
std::string percent_encode_segment(std::string_view segment);

}  // namespace brelto::sync
