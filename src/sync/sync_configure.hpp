#pragma once
// Saving a vault's sync settings from the page, or switching sync off. A
// WebDAV server is probed (and the remote folder made when the server has
// the endpoint but not the folder) before anything is saved; S3 settings
// are only checked, no request goes out. The settings go to the vault's
// config.json, the password or secret key to the per-user secrets store.

#include <filesystem>
#include <string>
#include <tuple>

#include "json/record_fields.hpp"
#include "sync/sync_run.hpp"

namespace brelto::sync {

struct SyncConfigureRequest {
  std::string vault_path;
  std::string backend;  // "webdav", "s3", or empty to switch sync off
  std::string endpoint;
  std::string prefix;
  std::string username;
  std::string password;  // stored as sent, never in config.json
  std::string region;
  std::string bucket;
  std::string access_key;
  std::string secret_key;  // stored as sent, never in config.json
};

// The work of sync_configure for `vault` (the request's vault path through
// `normalize_user_path`); every failure is a reply with status "error".
SyncStatusReply configure_vault_sync(const std::filesystem::path& vault, const SyncConfigureRequest& request);

}  // namespace brelto::sync

template <>
struct brelto::json::Record<brelto::sync::SyncConfigureRequest> {
  using R = brelto::sync::SyncConfigureRequest;
  static constexpr std::string_view name = "SyncConfigureRequest";
  static constexpr auto fields = std::tuple{field("vaultPath", &R::vault_path),
                                            field("backend", &R::backend),
                                            field("endpoint", &R::endpoint).defaulted(),
                                            field("prefix", &R::prefix).defaulted(),
                                            field("username", &R::username).defaulted(),
                                            field("password", &R::password).defaulted(),
                                            field("region", &R::region).defaulted(),
                                            field("bucket", &R::bucket).defaulted(),
                                            field("accessKey", &R::access_key).defaulted(),
                                            field("secretKey", &R::secret_key).defaulted()};
};
