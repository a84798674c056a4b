#pragma once
// The per-user store of the sync backends' secrets (the WebDAV password,
// the S3 secret key): `sync-secrets.json` in the app's configuration
// folder, shared by all vaults, never inside a vault. Each entry is keyed by
// the secret's name and the SHA-256 of the vault's path text; each value is
// sealed for this user (platform/secrets). Every call reads the file afresh;
// changes are made under a lock that other processes honour too, and the
// file is replaced whole, mode 0600.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record_fields.hpp"
#include "sync/sync_backend.hpp"

namespace brelto::sync {

inline constexpr std::string_view kWebDavPasswordSecret = "webdav-password";
inline constexpr std::string_view kS3SecretKeySecret = "s3-secret-key";
inline constexpr std::string_view kSyncSecretsFileName = "sync-secrets.json";

struct SyncSecrets {
  // Entry key to secret, in ascending byte order.
  std::map<std::string, std::string> entries;
};

// Where the file is, or a Config error.
SyncResult<std::filesystem::path> sync_secrets_path();

// The stored secrets, opened; no file is an empty store. A value that
// carries the sealed form but does not open (another user's key, a lost
// key, altered bytes) is a Config error, never taken as the secret; a value
// in plain text is the secret itself.
SyncResult<SyncSecrets> read_sync_secrets(const std::filesystem::path& file);

// `name`, "-", and the SHA-256 of the vault text in lower-case hex.
std::string sync_secret_key(std::string_view vault_text, std::string_view name);

// The secret, or the empty text when none is stored.
SyncResult<std::string> get_sync_secret(std::string_view vault_text, std::string_view name);

// Stores `secret` (the empty text removes the entry). A file that cannot be
// read or parsed is left as it is; a failed write leaves the old file.
SyncResult<void> set_sync_secret(std::string_view vault_text, std::string_view name, std::string_view secret);

// The file's bytes for `secrets` as they stand (the values already in their
// stored form): pretty-printed, two-space indent, no trailing newline.
std::string sync_secrets_text(const SyncSecrets& secrets);

}  // namespace brelto::sync

template <>
struct brelto::json::Record<brelto::sync::SyncSecrets> {
  using R = brelto::sync::SyncSecrets;
  static constexpr std::string_view name = "SyncSecrets";
  static constexpr auto fields = std::tuple{field("entries", &R::entries)};
};
