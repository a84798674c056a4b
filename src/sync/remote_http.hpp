#pragma once
// What the two remote stores share of their HTTP exchanges: one request
// sent with its failure as a sync error, and the entity tag of an answer.

#include <optional>
#include <string>

#include "platform/http_client.hpp"
#include "sync/sync_backend.hpp"

namespace brelto::sync {

// The ETag header as sent, or none when it is missing or holds anything but
// tabs and visible ASCII.
std::optional<std::string> usable_etag(const platform::HttpResponseHead& head);

// The exchange, or Network with the client's own text when it could not be
// built, sent or read.
SyncResult<platform::HttpResponse> send_remote_request(const platform::HttpSendRequest& request);

// "{method} {key} failed with {status}".
SyncError unexpected_status(std::string_view method, std::string_view key, int status);

}  // namespace brelto::sync
