/*
 * Shared helpers for the HTTP-backed stores: filtering a response's ETag to printable ASCII,
 * turning a send failure into a Network sync error, and formatting the error for an unexpected
 * status.
 */
#include "sync/remote_http.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace brelto::sync {

std::optional<std::string> usable_etag(const platform::HttpResponseHead& head) {
  const std::string* value = head.header("ETag");
  if (value == nullptr) return std::nullopt;
  const bool plain = std::all_of(value->begin(), value->end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Any control or non-ASCII byte, e.g. a carriage return, discards the whole tag rather than
    // trimming it.
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
  if (!plain) return std::nullopt;
  return *value;
}

SyncResult<platform::HttpResponse> send_remote_request(const platform::HttpSendRequest& request) {
  auto response = platform::http_send(request);
  if (!response) return sync_fail(SyncError::network(response.error().message));
  return std::move(*response);
}

SyncError unexpected_status(std::string_view method, std::string_view key, int status) {
  return SyncError::network(fmt::format("{} {} failed with {}", method, key, status));
}

}  // namespace brelto::sync
