#pragma once
// A folder of a WebDAV server as the sync remote: objects are plain
// resources under a base URL, parent collections made with MKCOL, basic
// authentication.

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

class WebDavBackend;

// Checks the settings and builds the backend. Config errors: "WebDAV
// endpoint is empty", "WebDAV endpoint must start with http:// or
// https://".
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
