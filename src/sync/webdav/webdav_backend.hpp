#pragma once
// A folder of a WebDAV server as the sync remote: objects are plain
// resources under a base URL, parent collections made with MKCOL, basic
// authentication.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/sync_backend.hpp"

namespace brelto::sync {

struct WebDavSettings {
  std::string endpoint;
  std::string prefix;
  std::string username;
};

// Built only by `validate_webdav_config`, never changed afterwards.
class WebDavBackend final : public SyncBackend {
 public:
  // Without a trailing '/'; begins with http:// or https://.
  std::string endpoint;
  // The endpoint, then '/' and the encoded prefix when there is one.
  std::string base_url;
  // The prefix's non-empty segments, in order.
  std::vector<std::string> prefix_segments;
  // "Basic ..." when both a user name and a password were given.
  std::optional<std::string> authorization;
  // The whole of one request.
  std::chrono::milliseconds time_limit{60000};

  std::string_view backend_name() const override { return "webdav"; }
  SyncResult<std::optional<RemoteObject>> get_object(std::string_view key) override;
  // Makes the collections the key needs first; no PUT when that fails.
  SyncResult<std::string> put_object(std::string_view key, std::string_view body,
                                     const PutCondition& condition) override;
  SyncResult<void> delete_object(std::string_view key) override;
};

// Checks the settings and builds the backend. Config errors: "WebDAV
// endpoint is empty", "WebDAV endpoint must start with http:// or
// https://", and, since basic authentication shows the password to anyone
// on the way, kWebDavPlainHttpRefused when a user name and password would
// go over plain http to another computer.
inline constexpr std::string_view kWebDavPlainHttpRefused =
    "WebDAV password is only sent over https:// (plain http:// is allowed to this computer only)";

SyncResult<std::unique_ptr<WebDavBackend>> validate_webdav_config(const WebDavSettings& settings,
                                                                  std::string password);

// The cleaned endpoint, and the URL under which the objects lie.
const std::string& webdav_endpoint(const WebDavBackend& backend);
const std::string& webdav_base_url(const WebDavBackend& backend);

// The status of a PROPFIND (Depth: 0) of `url`; only a request that cannot
// be sent is an error.
SyncResult<std::uint16_t> webdav_propfind(WebDavBackend& backend, std::string_view url);
// Creates one collection; 2xx, 405 and 409 count as done.
SyncResult<void> webdav_mkcol(WebDavBackend& backend, std::string_view url);
// Creates every collection the object `key` needs, prefix first.
SyncResult<void> webdav_ensure_collections(WebDavBackend& backend, std::string_view key);

}  // namespace brelto::sync
