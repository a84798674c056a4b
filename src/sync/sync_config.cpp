/*
 * Reads, writes and removes a vault's sync settings file, and turns those settings plus a secret
 * from the secrets store into a backend. Reading never fails: any problem yields the default
 * record. Writing refuses links at the folder or the file, makes the folder, then replaces the
 * file whole. open_sync_backend reads the file again on every call and picks the backend by its
 * name field.
 */
#include "sync/sync_config.hpp"

#include <system_error>
#include <utility>

#include "base/atomic_file.hpp"
#include "json/record.hpp"
#include "paths/path_forms.hpp"
#include "platform/durable_file.hpp"
#include "sync/s3/s3_backend.hpp"
#include "sync/sync_secrets.hpp"
#include "sync/webdav/webdav_backend.hpp"

namespace brelto::sync {

namespace {

namespace fs = std::filesystem;

// Far above any settings file; a larger one is no settings file.
constexpr std::size_t kConfigReadLimit = 1 << 20;

bool is_link(const fs::path& path) {
  std::error_code ec;
  // A failed status call (a missing path, say) yields no symlink type, so a folder or file that
  // does not exist yet counts as no link.
  return fs::is_symlink(fs::symlink_status(path, ec));
}

}  // namespace

fs::path sync_config_path(const fs::path& vault) { return vault / kSyncFolderName / kSyncConfigFileName; }

SyncConfigDto load_sync_config(std::string_view vault_path) {
  return read_sync_config(fs::path(paths::normalize_user_path(vault_path)));
}

SyncConfigDto read_sync_config(const fs::path& vault) {
  ReadOptions options;
  options.regular_only = true;
  options.non_blocking = true;
  options.at_most = kConfigReadLimit;
  auto bytes = brelto::read_file(sync_config_path(vault), options);
  // A read failure and a file the parser rejects both give the default record, so callers cannot
  // tell a missing file from a broken one.
  if (!bytes) return {};
  auto config = json::read<SyncConfigDto>(*bytes);
  if (!config) return {};
  return std::move(*config);
}

std::string sync_config_text(const SyncConfigDto& config) { return json::write_pretty(config); }

Status write_sync_config(const fs::path& vault, const SyncConfigDto& config) {
  const fs::path folder = vault / kSyncFolderName;
  const fs::path file = folder / kSyncConfigFileName;
  // Checked before create_directories, so a linked folder is never followed when the folder is
  // made.
  if (is_link(folder) || is_link(file)) return fail(std::string("Path must stay inside the active vault"));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  return platform::replace_file_durably(file, sync_config_text(config));
}

void remove_sync_config(const fs::path& vault) { brelto::remove_file(sync_config_path(vault)); }

Result<std::unique_ptr<SyncBackend>> open_sync_backend(const fs::path& vault) {
  const SyncConfigDto config = read_sync_config(vault);
  const std::string vault_text = paths::path_to_text(vault);
  if (config.backend == "s3") {
    auto secret = get_sync_secret(vault_text, kS3SecretKeySecret);
    if (!secret) return fail(secret.error().display());
    // The secret is fetched first; a secrets-store error ends the call before the settings are
    // checked.
    const S3Settings settings{config.endpoint, config.region, config.bucket, config.prefix, config.access_key};
    auto backend = validate_s3_config(settings, std::move(*secret));
    if (!backend) return fail(backend.error().display());
    return std::unique_ptr<SyncBackend>(std::move(*backend));
  }
  if (config.backend == "webdav") {
    auto password = get_sync_secret(vault_text, kWebDavPasswordSecret);
    if (!password) return fail(password.error().display());
    const WebDavSettings settings{config.endpoint, config.prefix, config.username};
    auto backend = validate_webdav_config(settings, std::move(*password));
    if (!backend) return fail(backend.error().display());
    return std::unique_ptr<SyncBackend>(std::move(*backend));
  }
  // Reached for an empty backend name (no settings file, or a default record) as well as any
  // unknown name; the empty case reads "backend=)".
  return fail("Sync backend not configured (backend=" + config.backend + ")");
}

}  // namespace brelto::sync
