/*
 * Talks to an S3-compatible object store with requests signed by the AWS Signature Version 4
 * scheme. validate_s3_config trims and checks the settings into a backend. Each get, put, head or
 * delete builds the object path from endpoint path, bucket, optional prefix and key, signs it with
 * the body's SHA-256 and the current UTC time, and sends it with the signed Host header. The
 * status is then mapped to a value or a SyncError. Conditional puts that get 412 for a quoted
 * If-Match tag may retry once with the bare tag.
 */
#include "sync/s3/s3_backend.hpp"

#include <fmt/core.h>

#include <ctime>

#include "base/digest.hpp"
#include "sync/remote_http.hpp"
#include "text/unicode.hpp"

namespace brelto::sync {

namespace {

// Lowercase names, sorted and joined by ';'; they must match the headers listed in
// canonical_headers below.
constexpr std::string_view kSignedHeaders = "host;x-amz-content-sha256;x-amz-date";

std::string_view s3_trim_slashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// The endpoint's scheme and authority, and the path after them (empty, or
// beginning with '/').
struct S3EndpointParts {
  std::string_view origin;
  std::string_view authority;
  std::string_view path;
};

S3EndpointParts s3_endpoint_parts(std::string_view endpoint) {
  const std::size_t scheme_end = endpoint.find("://") + 3;
  std::size_t path_start = endpoint.find_first_of("/?#", scheme_end);
  if (path_start == std::string_view::npos) path_start = endpoint.size();
  std::string_view authority = endpoint.substr(scheme_end, path_start - scheme_end);
  // Credentials written into the URL are not part of the host.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return {endpoint.substr(0, path_start), authority, endpoint.substr(path_start)};
}

std::string s3_canonical_uri(const S3Backend& backend, std::string_view key) {
  std::string uri(s3_endpoint_parts(backend.endpoint).path);
  uri += '/';
  uri += percent_encode_path(backend.bucket);
  if (!backend.prefix.empty()) {
    uri += '/';
    uri += percent_encode_path(backend.prefix);
  }
  uri += '/';
  uri += percent_encode_path(key);
  return uri;
}

SyncError s3_auth_failed() { return SyncError::config("S3 authentication failed"); }

// One signed request; `extra` follows the three signing headers.
SyncResult<platform::HttpResponse> s3_send(const S3Backend& backend, platform::HttpMethod method,
                                           std::string_view method_text, std::string_view key, std::string_view body,
                                           std::vector<platform::HttpHeader> extra = {}) {
  // The hash is of the exact body sent and the timestamp is taken per call, so a retried put is
  // signed afresh.
  const auto signed_request = sign_s3_request(backend, method_text, key, sha256_hex(body), amz_timestamp());
  platform::HttpSendRequest request;
  request.method = method;
  request.url = signed_request.url;
  // The signed host, so what the server checks is what was signed.
  request.headers.push_back({"Host", std::string(s3_endpoint_parts(backend.endpoint).authority)});
  request.headers.push_back({"Authorization", signed_request.authorization});
  request.headers.push_back({"x-amz-date", signed_request.amz_date});
  request.headers.push_back({"x-amz-content-sha256", signed_request.content_sha256});
  // These headers are not in kSignedHeaders, so If-Match and If-None-Match travel unsigned.
  for (auto& header : extra) request.headers.push_back(std::move(header));
  request.body = body;
  request.time_limit = backend.time_limit;
  return send_remote_request(request);
}

std::string_view s3_unquoted(std::string_view tag) {
  // Strips one pair of surrounding quotes; a weak tag such as W/"x" keeps its quotes since it does
  // not start with one.
  if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') return tag.substr(1, tag.size() - 2);
  return tag;
}

SyncResult<std::string> s3_put_answer(const platform::HttpResponse& response, std::string_view key) {
  const int status = response.head.status;
  // A success without a usable ETag yields an empty string, not an error.
  if (status == 200 || status == 201) return usable_etag(response.head).value_or(std::string());
  if (status == 401 || status == 403) return sync_fail(s3_auth_failed());
  // 412 is the failed precondition, reported as the manifest having changed.
  if (status == 412) return sync_fail(SyncError::manifest_changed());
  return sync_fail(unexpected_status("PUT", key, status));
}

}  // namespace

AmzTimestamp amz_timestamp(std::chrono::system_clock::time_point now) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  // Times before the epoch are clamped to the epoch so every formatted field stays non-negative.
  if (seconds < 0) seconds = 0;
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  ::gmtime_r(&time, &utc);
  AmzTimestamp out;
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the result has the form
  // YYYYMMDDTHHMMSSZ.
  out.amz_date = fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                             utc.tm_hour, utc.tm_min, utc.tm_sec);
  // The first 8 characters, the YYYYMMDD date that enters the scope and the signing key.
  out.date_stamp = out.amz_date.substr(0, 8);
  return out;
}

AmzTimestamp amz_timestamp() { return amz_timestamp(std::chrono::system_clock::now()); }

SignedS3Request sign_s3_request(const S3Backend& backend, std::string_view method, std::string_view key,
                                std::string_view content_sha256, const AmzTimestamp& time) {
  const std::string canonical_uri = s3_canonical_uri(backend, key);
  const auto parts = s3_endpoint_parts(backend.endpoint);
  const std::string canonical_headers =
      fmt::format("host:{}\nx-amz-content-sha256:{}\nx-amz-date:{}\n", parts.authority, content_sha256, time.amz_date);
  // The empty line after the URI is the canonical query string, which these requests leave empty.
  const std::string canonical_request =
      fmt::format("{}\n{}\n\n{}\n{}\n{}", method, canonical_uri, canonical_headers, kSignedHeaders, content_sha256);
  const std::string scope = fmt::format("{}/{}/s3/aws4_request", time.date_stamp, backend.region);
  const std::string string_to_sign =
      fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", time.amz_date, scope, sha256_hex(canonical_request));
  // Chains HMACs over date, region, service and terminator, each output keying the next; any
  // changed input changes the signature.
  std::string signing_key = hmac_sha256("AWS4" + backend.secret_key, time.date_stamp);
  signing_key = hmac_sha256(signing_key, backend.region);
  signing_key = hmac_sha256(signing_key, "s3");
  signing_key = hmac_sha256(signing_key, "aws4_request");
  const std::string signature = hex_lower(hmac_sha256(signing_key, string_to_sign));

  SignedS3Request out;
  // Built from the same canonical URI that was signed, so the encoded path sent is the one the
  // server verifies.
  out.url = fmt::format("{}{}", parts.origin, canonical_uri);
  out.amz_date = time.amz_date;
  out.authorization = fmt::format("AWS4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}",
                                  backend.access_key, scope, kSignedHeaders, signature);
  out.content_sha256 = std::string(content_sha256);
  return out;
}

SyncResult<std::unique_ptr<S3Backend>> validate_s3_config(const S3Settings& settings, std::string secret_key) {
  std::string_view endpoint = text::trim_white_space(settings.endpoint);
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.remove_suffix(1);
  // Trailing slashes are already gone, so s3_canonical_uri adds no empty segment before the
  // bucket.
  if (!endpoint.starts_with("http://") && !endpoint.starts_with("https://")) {
    return sync_fail(SyncError::config("S3 endpoint must start with http:// or https://"));
  }
  const std::string_view bucket = text::trim_white_space(settings.bucket);
  if (bucket.empty()) return sync_fail(SyncError::config("S3 bucket is empty"));
  const std::string_view access_key = text::trim_white_space(settings.access_key);
  if (access_key.empty()) return sync_fail(SyncError::config("S3 access key is empty"));

  auto backend = std::make_unique<S3Backend>();
  backend->endpoint = std::string(endpoint);
  const std::string_view region = text::trim_white_space(settings.region);
  // An empty region falls back to us-east-1, which then enters the scope and the signing key.
  backend->region = region.empty() ? "us-east-1" : std::string(region);
  backend->bucket = std::string(bucket);
  // Slashes around the prefix are dropped so "/docs/" gives /bucket/docs/key without empty
  // segments.
  backend->prefix = std::string(s3_trim_slashes(text::trim_white_space(settings.prefix)));
  backend->access_key = std::string(access_key);
  backend->secret_key = std::move(secret_key);
  return backend;
}

SyncResult<std::optional<RemoteObject>> S3Backend::get_object(std::string_view key) {
  auto response = s3_send(*this, platform::HttpMethod::Get, "GET", key, {});
  if (!response) return sync_fail(std::move(response.error()));
  const int status = response->head.status;
  if (status == 200) return RemoteObject{std::move(response->body), usable_etag(response->head)};
  // A missing object is an empty optional, so callers can tell it from a failure.
  if (status == 404) return std::optional<RemoteObject>();
  if (status == 401 || status == 403) return sync_fail(s3_auth_failed());
  return sync_fail(unexpected_status("GET", key, status));
}

SyncResult<std::string> S3Backend::put_object(std::string_view key, std::string_view body,
                                              const PutCondition& condition) {
  const auto put = [&](std::optional<std::string_view> if_match) {
    std::vector<platform::HttpHeader> extra;
    if (if_match) extra.push_back({"If-Match", std::string(*if_match)});
    // Both conditions are sent together when the caller sets both.
    if (condition.if_none_match_any) extra.push_back({"If-None-Match", "*"});
    return s3_send(*this, platform::HttpMethod::Put, "PUT", key, body, std::move(extra));
  };
  auto response = put(condition.if_match);
  if (!response) return sync_fail(std::move(response.error()));
  // Only a 412 on a request that carried If-Match goes on to the retry; a 412 from If-None-Match
  // alone is mapped directly.
  if (response->head.status != 412 || !condition.if_match) return s3_put_answer(*response, key);

  // Some stores refuse a matching tag when it comes quoted, as the tag they
  // sent is written. Only when the object still carries the expected tag is
  // the write sent once more, with the bare tag and still conditional, so a
  // writer in between is refused all the same.
  const std::string_view expected = *condition.if_match;
  const std::string_view bare = s3_unquoted(expected);
  // A tag that was already bare was sent as is, so its 412 is final.
  if (bare == expected) return sync_fail(SyncError::manifest_changed());
  auto current = s3_send(*this, platform::HttpMethod::Head, "HEAD", key, {});
  // The HEAD is signed like the other requests; any failure or non-200, such as 404 after a
  // delete, counts as changed.
  if (!current || current->head.status != 200) return sync_fail(SyncError::manifest_changed());
  const auto current_tag = usable_etag(current->head);
  // Both sides are compared unquoted: expected "\"abc\"" and current "abc" both become abc and
  // match.
  if (!current_tag || s3_unquoted(*current_tag) != bare) return sync_fail(SyncError::manifest_changed());
  auto retried = put(bare);
  if (!retried) return sync_fail(std::move(retried.error()));
  return s3_put_answer(*retried, key);
}

SyncResult<void> S3Backend::delete_object(std::string_view key) {
  auto response = s3_send(*this, platform::HttpMethod::Delete, "DELETE", key, {});
  if (!response) return sync_fail(std::move(response.error()));
  const int status = response->head.status;
  // 404 counts as success, so deleting an absent object is not an error.
  if (status == 200 || status == 204 || status == 404) return {};
  if (status == 401 || status == 403) return sync_fail(s3_auth_failed());
  return sync_fail(unexpected_status("DELETE", key, status));
}

}  // namespace brelto::sync
