/*
 * Talks to a WebDAV server as a sync remote. validate_webdav_config cleans the settings once into
 * a WebDavBackend, whose endpoint, base URL, prefix segments and Basic header every later request
 * reads; webdav_request stamps each request with that header and the time limit. get_object,
 * put_object and delete_object place keys under the base URL and turn HTTP statuses into results.
 * put_object first runs webdav_ensure_collections, which sends one MKCOL per prefix segment and
 * key folder, so the parents exist before the PUT.
 */
#include "sync/webdav/webdav_backend.hpp"

#include <fmt/core.h>

#include "base/base64.hpp"
#include "platform/http_status.hpp"
#include "platform/web_url.hpp"
#include "sync/remote_http.hpp"
#include "text/unicode.hpp"

namespace brelto::sync {

namespace {

// The endpoint names this computer: a loopback address or "localhost",
// which the HTTP client never looks up elsewhere.
bool webdav_endpoint_is_loopback(std::string_view endpoint) {
  // An endpoint that does not parse counts as remote, so credentials over plain http are refused
  // for it.
  auto url = platform::parse_web_url(endpoint);
  if (!url) return false;
  if (url->host == "localhost") return true;
  const auto address = platform::parse_ip_address(url->host);
  if (!address) return false;
  // Any IPv4 address whose first byte is 127 counts; for IPv6 only ::1 does, checked as every byte
  // before the last being zero and the last being 1.
  if (!address->v6) return address->bytes[0] == 127;
  for (std::size_t i = 0; i + 1 < address->bytes.size(); ++i) {
    if (address->bytes[i] != 0) return false;
  }
  return address->bytes[15] == 1;
}

// Every request carries the Basic header when there is one, and the backend's whole-request time
// limit; callers push their own headers afterwards.
platform::HttpSendRequest webdav_request(const WebDavBackend& backend, platform::HttpMethod method, std::string url) {
  platform::HttpSendRequest request;
  request.method = method;
  request.url = std::move(url);
  if (backend.authorization) request.headers.push_back({"Authorization", *backend.authorization});
  request.time_limit = backend.time_limit;
  return request;
}

std::string webdav_object_url(const WebDavBackend& backend, std::string_view key) {
  return backend.base_url + "/" + percent_encode_path(key);
}

}  // namespace

SyncResult<std::unique_ptr<WebDavBackend>> validate_webdav_config(const WebDavSettings& settings,
                                                                  std::string password) {
  // White space and every trailing '/' go first, so an endpoint ending in "/dav// " ends at
  // "/dav"; the scheme test then runs on the cleaned text and is case-sensitive.
  std::string_view endpoint = text::trim_white_space(settings.endpoint);
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.remove_suffix(1);
  if (endpoint.empty()) return sync_fail(SyncError::config("WebDAV endpoint is empty"));
  if (!endpoint.starts_with("http://") && !endpoint.starts_with("https://")) {
    return sync_fail(SyncError::config("WebDAV endpoint must start with http:// or https://"));
  }

  auto backend = std::make_unique<WebDavBackend>();
  backend->endpoint = std::string(endpoint);
  // The prefix loses white space and slashes at both ends, so " /notes/work/ " becomes
  // "notes/work" and base_url is the endpoint, '/', and that text encoded.
  std::string_view prefix = text::trim_white_space(settings.prefix);
  while (!prefix.empty() && prefix.front() == '/') prefix.remove_prefix(1);
  while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  backend->base_url = backend->endpoint;
  if (!prefix.empty()) backend->base_url += "/" + percent_encode_path(prefix);
  // Splits the cleaned prefix on '/' and skips empty pieces: "notes//work" gives the segments
  // notes and work, which webdav_ensure_collections creates one at a time.
  for (std::string_view rest = prefix; !rest.empty();) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (!segment.empty()) backend->prefix_segments.emplace_back(segment);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // A header is made only when both a user name and a password are given; with either one missing,
  // no Authorization is sent and plain http to any host is accepted.
  if (!settings.username.empty() && !password.empty()) {
    if (endpoint.starts_with("http://") && !webdav_endpoint_is_loopback(endpoint)) {
      return sync_fail(SyncError::config(std::string(kWebDavPlainHttpRefused)));
    }
    // User u with password p gives "Basic " followed by the base64 of "u:p".
    backend->authorization = "Basic " + base64_encode(settings.username + ":" + password);
  }
  return backend;
}

const std::string& webdav_endpoint(const WebDavBackend& backend) { return backend.endpoint; }
const std::string& webdav_base_url(const WebDavBackend& backend) { return backend.base_url; }

SyncResult<std::uint16_t> webdav_propfind(WebDavBackend& backend, std::string_view url) {
  auto request = webdav_request(backend, platform::HttpMethod::Propfind, std::string(url));
  // Depth 0 asks about the resource alone and not its members; every status is returned as it
  // came, 401 or 404 included, for the caller to judge.
  request.headers.push_back({"Depth", "0"});
  auto response = send_remote_request(request);
  if (!response) return sync_fail(std::move(response.error()));
  return static_cast<std::uint16_t>(response->head.status);
}

SyncResult<void> webdav_mkcol(WebDavBackend& backend, std::string_view url) {
  auto response = send_remote_request(webdav_request(backend, platform::HttpMethod::Mkcol, std::string(url)));
  if (!response) return sync_fail(std::move(response.error()));
  const int status = response->head.status;
  // A server answers 405 for a collection that already exists; 409 is let through as well, so a
  // missing parent shows up at the PUT that follows.
  if ((status >= 200 && status <= 299) || status == 405 || status == 409) return {};
  const auto reason = platform::http_reason_phrase(status);
  return sync_fail(SyncError::network(
      fmt::format("MKCOL {} failed with {} {}", url, status, reason ? *reason : "<unknown status code>")));
}

SyncResult<void> webdav_ensure_collections(WebDavBackend& backend, std::string_view key) {
  // Starts from the endpoint, not base_url, so each prefix level is made before the key's folders;
  // every call sends MKCOL for all of them, even when they exist.
  std::string url = backend.endpoint;
  for (const auto& segment : backend.prefix_segments) {
    url += "/" + percent_encode_path(segment);
    if (auto made = webdav_mkcol(backend, url); !made) return made;
  }
  // Every non-empty segment of the key but its last, the object itself.
  std::vector<std::string_view> folders;
  for (std::string_view rest = key; !rest.empty();) {
    const auto slash = rest.find('/');
    if (const auto segment = rest.substr(0, slash); !segment.empty()) folders.push_back(segment);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // Drops the object's own segment: key "a/b/c.md" needs the collections a and a/b below the
  // prefix, and key "c.md" needs none.
  if (!folders.empty()) folders.pop_back();
  for (const auto segment : folders) {
    url += "/" + percent_encode_path(segment);
    if (auto made = webdav_mkcol(backend, url); !made) return made;
  }
  return {};
}

SyncResult<std::optional<RemoteObject>> WebDavBackend::get_object(std::string_view key) {
  auto response = send_remote_request(webdav_request(*this, platform::HttpMethod::Get, webdav_object_url(*this, key)));
  if (!response) return sync_fail(std::move(response.error()));
  const int status = response->head.status;
  // The body comes with the ETag when usable_etag finds one; 404 is a missing object rather than
  // an error.
  if (status == 200) return RemoteObject{std::move(response->body), usable_etag(response->head)};
  if (status == 404) return std::optional<RemoteObject>();
  return sync_fail(unexpected_status("GET", key, status));
}

SyncResult<std::string> WebDavBackend::put_object(std::string_view key, std::string_view body,
                                                  const PutCondition& condition) {
  // When a MKCOL fails, its error is returned and no PUT is sent.
  if (auto made = webdav_ensure_collections(*this, key); !made) return sync_fail(std::move(made.error()));
  auto request = webdav_request(*this, platform::HttpMethod::Put, webdav_object_url(*this, key));
  request.headers.push_back({"Content-Type", "application/octet-stream"});
  if (condition.if_match) request.headers.push_back({"If-Match", *condition.if_match});
  if (condition.if_none_match_any) request.headers.push_back({"If-None-Match", "*"});
  request.body = body;
  auto response = send_remote_request(request);
  if (!response) return sync_fail(std::move(response.error()));
  const int status = response->head.status;
  // Success gives the new ETag, or the empty text when the response has none usable; 412 means the
  // If-Match or If-None-Match condition failed.
  if (status == 200 || status == 201 || status == 204) return usable_etag(response->head).value_or(std::string());
  if (status == 412) return sync_fail(SyncError::manifest_changed());
  return sync_fail(unexpected_status("PUT", key, status));
}

SyncResult<void> WebDavBackend::delete_object(std::string_view key) {
  auto response =
      send_remote_request(webdav_request(*this, platform::HttpMethod::Delete, webdav_object_url(*this, key)));
  if (!response) return sync_fail(std::move(response.error()));
  const int status = response->head.status;
  // 404 counts as done, so deleting an object that is already gone succeeds.
  if (status == 200 || status == 204 || status == 404) return {};
  return sync_fail(unexpected_status("DELETE", key, status));
}

}  // namespace brelto::sync
