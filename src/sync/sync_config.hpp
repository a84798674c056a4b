#pragma once
// A vault's non-secret sync settings, `.brelto-sync/config.json`, and the
// backend they open. Nothing is held between calls: every call reads the
// file (and the secrets store) afresh.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.hpp"
#include "json/record_fields.hpp"
#include "sync/sync_backend.hpp"

namespace brelto::sync {

inline constexpr std::string_view kSyncFolderName = ".brelto-sync";
inline constexpr std::string_view kSyncConfigFileName = "config.json";

// The contents of config.json, and the reply of sync_get_config. The
// default record (nothing configured) has `configured` false and every
// text empty. No secret is part of it.
struct SyncConfigDto {
  bool configured = false;
  std::string backend;  // "webdav" or "s3"
  std::string endpoint;
  std::string prefix;
  std::string username;  // WebDAV
  std::string region;    // S3
  std::string bucket;    // S3
  std::string access_key;  // S3
};

std::filesystem::path sync_config_path(const std::filesystem::path& vault);

// The settings of the vault at the page's path text (through
// `normalize_user_path`); the default record when there are none.
SyncConfigDto load_sync_config(std::string_view vault_path);
// The same for a vault folder path. A missing, unreadable or malformed
// file is the default record; nothing is logged.
SyncConfigDto read_sync_config(const std::filesystem::path& vault);

// Writes config.json whole (`.brelto-sync` made first). The error is the
// system's text alone. `.brelto-sync` or config.json standing as a link is
// refused: the write would land wherever the link points.
Status write_sync_config(const std::filesystem::path& vault, const SyncConfigDto& config);
// Removes config.json; a missing file is no error.
void remove_sync_config(const std::filesystem::path& vault);

// The file's bytes: pretty-printed, two-space indent, no trailing newline.
std::string sync_config_text(const SyncConfigDto& config);

// The backend the vault's settings and stored secret make, for one run.
// `vault` has been through `normalize_user_path`; its text keys the
// secrets. Errors are display texts: "Sync backend not configured
// (backend={})", the secrets store's error, the backend's refusal of its
// settings.
Result<std::unique_ptr<SyncBackend>> open_sync_backend(const std::filesystem::path& vault);

}  // namespace brelto::sync

template <>
struct brelto::json::Record<brelto::sync::SyncConfigDto> {
  using R = brelto::sync::SyncConfigDto;
  static constexpr std::string_view name = "SyncConfigDto";
  static constexpr auto fields =
      std::tuple{field("configured", &R::configured), field("backend", &R::backend), field("endpoint", &R::endpoint),
                 field("prefix", &R::prefix),         field("username", &R::username), field("region", &R::region),
                 field("bucket", &R::bucket),         field("accessKey", &R::access_key)};
};
