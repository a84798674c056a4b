/*
 * Seals and opens per-user secrets with AES-256-GCM through OpenSSL, keyed by a 32-byte random key
 * kept in one file. protect_secret finds the key file, gets or creates the key through
 * key_for_sealing, and writes a version byte, a fresh 12-byte nonce, the ciphertext and a 16-byte
 * tag. The purpose goes in as additional authenticated data, so the tag covers it but it is not
 * stored. unprotect_secret checks the version and length, reads the key without creating it, and
 * fails when the tag does not match. Key creation takes turns on a process-wide mutex, and across
 * processes a temp file is moved into place without replacing.
 */
#include "platform/secrets.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/uuid.hpp"
#include "platform/paths.hpp"

namespace brelto::platform {

namespace {

namespace fs = std::filesystem;

// The AES-256 key length, the GCM nonce length and the full tag length; with the version byte, a
// sealed value is 1 + 12 + plain + 16 bytes, so a 5-byte secret seals to 34 bytes.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// The first byte of every sealed value: the form, so a later one can be told apart.
constexpr unsigned char kSealVersion = 1;

// Key creation of this process takes turns; other processes are kept apart
// by the no-replace move below.
std::mutex& key_creation_mutex() {
  // A function-local static is built once, thread-safely, on first call, so every caller locks the
  // same mutex.
  static std::mutex mutex;
  return mutex;
}

// Lets CipherContext free the OpenSSL context on every early exit from the sealing and opening
// chains.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Views the bytes of a string as the unsigned bytes the OpenSSL calls take, without copying.
const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

Result<std::string> read_key(const fs::path& file) {
  ReadOptions options;
  options.regular_only = true;
  options.non_blocking = true;
  // The read is capped at one byte past the key length, so a longer file gives 33 bytes and is
  // refused as damaged, not cut to a valid-looking 32; a shorter file is refused too.
  options.at_most = kKeyBytes + 1;
  auto key = brelto::read_file(file, options);
  if (!key) return fail("secrets key unreadable: " + key.error().message());
  if (key->size() != kKeyBytes) return fail(std::string("secrets key is damaged"));
  return std::move(*key);
}

// A folder only this user may enter; an existing one is left as it is.
Status make_private_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return {};
  // Parent folders get default permissions; only the last folder is made owner-only.
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return fail("failed to create the secrets key folder: " + ec.message());
  // create_directory returns false without an error when the folder already exists, for instance
  // made by another process since the check; that case passes on to the permission step.
  if (!fs::create_directory(folder, ec) && ec) return fail("failed to create the secrets key folder: " + ec.message());
  // replace sets exactly rwx for the owner, clearing whatever the umask left for group and others.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return fail("failed to create the secrets key folder: " + ec.message());
  return {};
}

// The user's key, made when there is none. A new key is written whole to a
// temp file and moved into place without replacing, so a reader never sees
// half a key and two processes making one at once end with the same key.
Result<std::string> key_for_sealing(const fs::path& file) {
  std::error_code ec;
  // symlink_status makes a link at the key path count as present, so it goes to read_key and is
  // never replaced.
  if (fs::exists(fs::symlink_status(file, ec))) return read_key(file);
  // Check, lock, check again: a thread that waited here finds the key made by the one before it
  // and reads that key.
  std::lock_guard guard(key_creation_mutex());
  if (fs::exists(fs::symlink_status(file, ec))) return read_key(file);
  if (auto made = make_private_folder(file.parent_path()); !made) return fail(std::move(made).error());

  std::array<unsigned char, kKeyBytes> key{};
  fill_random_bytes(key.data(), key.size());
  const std::string bytes(reinterpret_cast<const char*>(key.data()), key.size());
  // The counter keeps temp names unique across calls in this process, e.g. .secrets.key.4121.0.tmp
  // and then .secrets.key.4121.1.tmp for process 4121.
  static std::atomic<unsigned> counter{0};
  const fs::path temp = file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()) +
                                              "." + std::to_string(counter++) + ".tmp");
  AtomicWriteOptions options;
  options.mode = fs::perms::owner_read | fs::perms::owner_write;
  options.must_not_exist = true;
  if (auto written = write_file_atomically(temp, bytes, options); !written) {
    return fail("failed to write the secrets key: " + written.error().message());
  }
  // The temp file is complete before this move, so the key path holds either nothing or the whole
  // key.
  auto moved = move_without_replacing(temp, file);
  if (!moved) {
    // The temp file is removed on every failed move, including when another process got there
    // first.
    brelto::remove_file(temp);
    // Another process made it first: that one is the key.
    if (moved.error() == std::errc::file_exists) return read_key(file);
    return fail("failed to write the secrets key: " + moved.error().message());
  }
  // The new key is returned from memory, not read back from the file.
  return bytes;
}

}  // namespace

// Only works out the path; it neither checks for nor creates the file.
Result<fs::path> secrets_key_file() {
  const KnownFolders folders = resolve_known_folders();
  if (!folders.app_data) return fail(std::string("no per-user data folder for the secrets key"));
  return *folders.app_data / "keys" / "secrets.key";
}

Result<std::string> protect_secret(std::string_view plain, std::string_view purpose) {
  auto file = secrets_key_file();
  if (!file) return fail(std::move(file).error());
  auto key = key_for_sealing(*file);
  if (!key) return fail(std::move(key).error());

  // Sized for the whole result up front so OpenSSL writes straight into it: version byte, nonce, a
  // ciphertext as long as the plain text, then the tag.
  std::string sealed(1 + kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  out[0] = kSealVersion;
  unsigned char* nonce = out + 1;
  // A fresh random nonce for each seal, so sealing the same text twice gives different bytes.
  fill_random_bytes(nonce, kNonceBytes);
  unsigned char* body = nonce + kNonceBytes;

  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  // The && chain stops at the first OpenSSL call that does not return 1. The update with a null
  // output feeds the purpose as additional data. GCM's final step adds no bytes, and the tag is
  // written right after the ciphertext.
  const bool sealed_ok =
      context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes_of(*key), nonce) == 1 &&
      EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(purpose), static_cast<int>(purpose.size())) == 1 &&
      EVP_EncryptUpdate(context.get(), body, &length, bytes_of(plain), static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), body + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, body + plain.size()) == 1;
  if (!sealed_ok) return fail(std::string("failed to seal the secret"));
  return sealed;
}

Result<std::string> unprotect_secret(std::string_view sealed, std::string_view purpose) {
  // Anything shorter than 29 bytes cannot hold the version, nonce and tag; this check also keeps
  // the body_size subtraction below from wrapping.
  if (sealed.size() < 1 + kNonceBytes + kTagBytes || static_cast<unsigned char>(sealed[0]) != kSealVersion) {
    return fail(std::string("not a sealed value"));
  }
  auto file = secrets_key_file();
  if (!file) return fail(std::move(file).error());
  // read_key, not key_for_sealing: opening never creates a key, so a missing key file is an error.
  auto key = read_key(*file);
  if (!key) return fail(std::move(key).error());

  const auto* nonce = bytes_of(sealed) + 1;
  // Everything between nonce and tag is ciphertext, e.g. a 34-byte value holds 34 - 29 = 5 bytes.
  const std::size_t body_size = sealed.size() - 1 - kNonceBytes - kTagBytes;
  const auto* body = nonce + kNonceBytes;
  std::array<unsigned char, kTagBytes> tag{};
  std::copy(body + body_size, body + body_size + kTagBytes, tag.begin());

  std::string plain(body_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  // The purpose must be fed as additional data before the body. The tag is set before the final
  // step, which is where GCM checks it, so a changed byte, another key or another purpose makes it
  // fail.
  const bool opened =
      context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes_of(*key), nonce) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(purpose), static_cast<int>(purpose.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), out, &length, body, static_cast<int>(body_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context.get(), out + length, &length) == 1;
  // On failure the partly decrypted buffer is dropped and only the generic error is returned.
  if (!opened) return fail(std::string("the sealed value does not open with this user's key"));
  return plain;
}

}  // namespace brelto::platform
