/*
 * Handles a configure request. An empty backend removes the settings file and blanks both stored
 * secrets. Otherwise the request is trimmed into a record, tested, written, and its secret stored,
 * in that order, so nothing is saved for settings that fail the test. For WebDAV the test probes
 * the server with PROPFIND and may create the remote folder; for S3 it only validates. Each
 * failure becomes a reply with status "error" and display text.
 */
#include "sync/sync_configure.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

#include "paths/path_forms.hpp"
#include "sync/s3/s3_backend.hpp"
#include "sync/sync_config.hpp"
#include "sync/sync_secrets.hpp"
#include "sync/webdav/webdav_backend.hpp"
#include "text/unicode.hpp"

namespace brelto::sync {

namespace {

std::string trimmed(std::string_view text) { return std::string(text::trim_white_space(text)); }

// Every text field except backend is trimmed of white space; the password and secret key are not
// part of the record and are stored exactly as sent.
SyncConfigDto record_to_save(const SyncConfigureRequest& request) {
  return SyncConfigDto{true,
                       request.backend,
                       trimmed(request.endpoint),
                       trimmed(request.prefix),
                       trimmed(request.username),
                       trimmed(request.region),
                       trimmed(request.bucket),
                       trimmed(request.access_key)};
}

enum class Probe { Verified, Refused, NotFound, Failed, Next };

// 207 is the WebDAV multistatus reply, the usual PROPFIND success. The caller chooses what a 404
// means: Next lets the probe go on, NotFound ends it.
Probe judge(std::uint16_t status, Probe on_not_found) {
  if (status == 200 || status == 207) return Probe::Verified;
  if (status == 401 || status == 403) return Probe::Refused;
  if (status == 404) return on_not_found;
  return Probe::Failed;
}

// One PROPFIND of the probe; none of its outcomes but "go on" leaves the
// probe running.
SyncResult<Probe> propfind(WebDavBackend& backend, const std::string& url, Probe on_not_found) {
  auto status = webdav_propfind(backend, url);
  if (!status) return sync_fail(std::move(status).error());
  const Probe probe = judge(*status, on_not_found);
  if (probe == Probe::Refused) return sync_fail(SyncError::config("WebDAV authentication failed"));
  if (probe == Probe::NotFound) return sync_fail(SyncError::config("WebDAV path not found: " + url));
  if (probe == Probe::Failed) return sync_fail(SyncError::network("PROPFIND failed with " + std::to_string(*status)));
  return probe;
}

// The folder under the endpoint, made when the server has the endpoint but
// not the folder.
SyncResult<std::string> probe_webdav(WebDavBackend& backend) {
  const std::string base_url = webdav_base_url(backend);
  const std::string endpoint = webdav_endpoint(backend);
  // Example: folder present, 200 or 207, verified at once. Folder missing, 404, so the endpoint
  // itself is asked; a 404 there means the server path is wrong. Only then are the collections
  // made and the folder asked again.
  auto first = propfind(backend, base_url, Probe::Next);
  if (!first) return sync_fail(std::move(first).error());
  if (*first == Probe::Verified) return std::string("WebDAV connection verified");
  auto server = propfind(backend, endpoint, Probe::NotFound);
  if (!server) return sync_fail(std::move(server).error());
  if (auto made = webdav_ensure_collections(backend, "manifest.json"); !made) return sync_fail(std::move(made).error());
  auto again = propfind(backend, base_url, Probe::NotFound);
  if (!again) return sync_fail(std::move(again).error());
  return std::string("WebDAV connection verified");
}

// Checks the settings the way the chosen backend will use them; the
// success message, or the error.
SyncResult<std::string> test_settings(const SyncConfigDto& record, const SyncConfigureRequest& request) {
  if (record.backend == "s3") {
    const S3Settings settings{record.endpoint, record.region, record.bucket, record.prefix, record.access_key};
    auto backend = validate_s3_config(settings, request.secret_key);
    if (!backend) return sync_fail(std::move(backend).error());
    // No request is sent, so wrong credentials or an unreachable endpoint show up only on the
    // first sync.
    return std::string("S3 configuration saved (connection tested on first sync)");
  }
  if (record.backend == "webdav") {
    const WebDavSettings settings{record.endpoint, record.prefix, record.username};
    auto backend = validate_webdav_config(settings, request.password);
    if (!backend) return sync_fail(std::move(backend).error());
    // This backend is dropped when the probe returns; nothing of it is kept.
    return probe_webdav(**backend);
  }
  return sync_fail(SyncError::config("unknown backend: " + record.backend));
}

}  // namespace

SyncStatusReply configure_vault_sync(const std::filesystem::path& vault, const SyncConfigureRequest& request) {
  const std::string vault_text = paths::path_to_text(vault);
  if (request.backend.empty()) {
    // Both secrets are overwritten with empty text and any error from that is ignored, so the
    // reply is "ok" even if the store failed.
    remove_sync_config(vault);
    (void)set_sync_secret(vault_text, kWebDavPasswordSecret, "");
    (void)set_sync_secret(vault_text, kS3SecretKeySecret, "");
    return {"ok", "sync disabled"};
  }
  const SyncConfigDto record = record_to_save(request);
  auto tested = test_settings(record, request);
  if (!tested) return {"error", tested.error().display()};
  // The settings are written before the secret: if storing the secret then fails, config.json
  // already holds the new settings while the reply says "error".
  if (auto written = write_sync_config(vault, record); !written) return {"error", std::move(written).error()};
  const bool webdav = record.backend == "webdav";
  // Only the chosen backend's secret is replaced; the other backend's stored secret stays as it
  // was.
  auto stored = set_sync_secret(vault_text, webdav ? kWebDavPasswordSecret : kS3SecretKeySecret,
                                webdav ? request.password : request.secret_key);
  if (!stored) return {"error", stored.error().display()};
  return {"ok", std::move(*tested)};
}

}  // namespace brelto::sync
