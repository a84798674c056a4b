/*
 * Keeps the per-vault sync secrets in one JSON file in the app config folder, each under a key
 * made of a name and the SHA-256 of the vault text. Values are stored sealed by the platform
 * secret protection, bound to their key and base64-encoded after a prefix; reads open them back,
 * and plain values are taken as they are. set_sync_secret rereads and rewrites the whole file
 * under a cross-process lock, sealing every plain value it meets on the way.
 */
#include "sync/sync_secrets.hpp"

#include <optional>
#include <system_error>
#include <utility>

#include "app_config/resolve.hpp"
#include "base/atomic_file.hpp"
#include "base/base64.hpp"
#include "base/digest.hpp"
#include "json/record.hpp"
#include "platform/durable_file.hpp"
#include "platform/secrets.hpp"
#include "text/utf8.hpp"

namespace brelto::sync {

namespace {

namespace fs = std::filesystem;

// A stored value in sealed form; anything else is a plain-text secret
// (written by hand, or by an older build).
constexpr std::string_view kSealedPrefix = "sealed:";

bool is_sealed(std::string_view stored) { return stored.starts_with(kSealedPrefix); }

SyncResult<SyncSecrets> read_stored_secrets(const fs::path& file) {
  std::error_code ec;
  (void)fs::status(file, ec);
  // A file whose status cannot be read, a missing one for instance, counts as an empty store
  // rather than an error.
  if (ec) return SyncSecrets{};
  ReadOptions options;
  options.regular_only = true;
  options.non_blocking = true;
  auto bytes = brelto::read_file(file, options);
  if (!bytes) return sync_fail(SyncError::io("failed to read sync secrets: " + bytes.error().message()));
  // The bytes must be valid UTF-8 before parsing; that failure is reported as an io error, while a
  // JSON parse failure is a config error.
  if (!text::is_utf8(*bytes)) {
    return sync_fail(SyncError::io("failed to read sync secrets: stream did not contain valid UTF-8"));
  }
  auto secrets = json::read<SyncSecrets>(*bytes);
  if (!secrets) return sync_fail(SyncError::config("failed to parse sync secrets: " + secrets.error()));
  return std::move(*secrets);
}

// The secret behind a stored value; `entry_key` is what it was sealed for.
SyncResult<std::string> open_stored_value(const std::string& entry_key, const std::string& stored) {
  if (!is_sealed(stored)) return stored;
  // Only the text after the prefix is base64; text that does not decode is a config error naming
  // the entry key.
  const auto sealed = base64_decode(std::string_view(stored).substr(kSealedPrefix.size()));
  if (!sealed) return sync_fail(SyncError::config("failed to unprotect sync secret " + entry_key + ": not a sealed value"));
  // The same entry key that seal_value passed to protect_secret is handed back here.
  auto plain = platform::unprotect_secret(*sealed, entry_key);
  if (!plain) return sync_fail(SyncError::config("failed to unprotect sync secret " + entry_key + ": " + plain.error()));
  return std::move(*plain);
}

SyncResult<std::string> seal_value(const std::string& entry_key, std::string_view secret) {
  auto sealed = platform::protect_secret(secret, entry_key);
  if (!sealed) return sync_fail(SyncError::io("failed to protect sync secret: " + sealed.error()));
  // The stored form is the prefix followed by the base64 of the sealed bytes, exactly what
  // is_sealed and open_stored_value expect.
  return std::string(kSealedPrefix) + base64_encode(*sealed);
}

// A file written by hand or by someone else may be open to others: it is
// narrowed before a secret is written into it.
void keep_private(const fs::path& file) {
  std::error_code ec;
  const auto status = fs::symlink_status(file, ec);
  // The link itself is examined: a symlink, a folder or a missing file is left alone, so
  // permissions are never changed through a link.
  if (ec || !fs::is_regular_file(status)) return;
  const auto open_to_others = fs::perms::group_all | fs::perms::others_all;
  if ((status.permissions() & open_to_others) != fs::perms::none) {
    // Any group or other bit, as in 0644, is replaced by owner read and write only, 0600; a
    // failure here is ignored and the write goes on.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  }
}

}  // namespace

SyncResult<fs::path> sync_secrets_path() {
  auto path = app_config::resolve_app_config_file(kSyncSecretsFileName);
  if (!path) return sync_fail(SyncError::config("app config directory unavailable: " + path.error()));
  return std::move(*path);
}

SyncResult<SyncSecrets> read_sync_secrets(const fs::path& file) {
  auto stored = read_stored_secrets(file);
  if (!stored) return sync_fail(std::move(stored).error());
  SyncSecrets secrets;
  // Every entry is opened; one that fails to open fails the whole read rather than being skipped.
  for (const auto& [key, value] : stored->entries) {
    auto plain = open_stored_value(key, value);
    if (!plain) return sync_fail(std::move(plain).error());
    secrets.entries.emplace(key, std::move(*plain));
  }
  return secrets;
}

std::string sync_secret_key(std::string_view vault_text, std::string_view name) {
  // Name "token" and vault text v give "token-" followed by the SHA-256 hex of v, so the key holds
  // a digest of the vault text, not the text itself.
  return std::string(name) + "-" + sha256_hex(vault_text);
}

SyncResult<std::string> get_sync_secret(std::string_view vault_text, std::string_view name) {
  auto path = sync_secrets_path();
  if (!path) return sync_fail(std::move(path).error());
  auto stored = read_stored_secrets(*path);
  if (!stored) return sync_fail(std::move(stored).error());
  const std::string key = sync_secret_key(vault_text, name);
  const auto it = stored->entries.find(key);
  // A missing entry answers an empty string, not an error; since set_sync_secret erases the entry
  // for an empty secret, reading it back gives the same empty string.
  if (it == stored->entries.end()) return std::string();
  return open_stored_value(key, it->second);
}

SyncResult<void> set_sync_secret(std::string_view vault_text, std::string_view name, std::string_view secret) {
  auto path = sync_secrets_path();
  if (!path) return sync_fail(std::move(path).error());
  // A file that cannot be read or parsed is never overwritten, and nothing
  // is created for it.
  if (auto current = read_stored_secrets(*path); !current) return sync_fail(std::move(current).error());

  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return sync_fail(SyncError::io("failed to create secrets directory: " + ec.message()));
  // Narrowing happens before the write, so a hand-made file open to others is made private before
  // any secret goes into it.
  keep_private(*path);

  const std::string key = sync_secret_key(vault_text, name);
  // compose can only answer update_file_durably with a plain string error, so the real SyncError
  // is carried out through failure and checked before written, letting the specific error win over
  // the generic write failure.
  std::optional<SyncError> failure;
  const auto compose = [&]() -> Result<std::string> {
    // Read again under the lock: a store made meanwhile by another thread
    // or process is kept.
    auto stored = read_stored_secrets(*path);
    if (!stored) {
      failure = std::move(stored).error();
      return fail(std::string("unreadable"));
    }
    // An empty secret deletes its key; erasing a key that is not there changes nothing.
    if (secret.empty()) {
      stored->entries.erase(key);
    } else {
      stored->entries.insert_or_assign(key, std::string(secret));
    }
    // Every plain value, the new one and any met on reading, is sealed now.
    for (auto& [entry_key, value] : stored->entries) {
      // Values already sealed keep their stored text; only plain ones are sealed with their own
      // entry key.
      if (is_sealed(value)) continue;
      auto sealed = seal_value(entry_key, value);
      if (!sealed) {
        failure = std::move(sealed).error();
        return fail(std::string("unsealed"));
      }
      value = std::move(*sealed);
    }
    return sync_secrets_text(*stored);
  };
  platform::DurableWriteOptions options;
  options.mode = fs::perms::owner_read | fs::perms::owner_write;
  options.cross_process_lock = true;
  auto written = platform::update_file_durably(*path, compose, options);
  // failure is set only inside compose, so when it holds, the file was left as it was and its
  // error is reported instead.
  if (failure) return sync_fail(std::move(*failure));
  if (!written) return sync_fail(SyncError::io("failed to write sync secrets: " + written.error()));
  return {};
}

// The text is pretty-printed JSON of the entries as given, sealed or plain; set_sync_secret calls
// it only after sealing them all.
std::string sync_secrets_text(const SyncSecrets& secrets) { return json::write_pretty(secrets); }

}  // namespace brelto::sync
