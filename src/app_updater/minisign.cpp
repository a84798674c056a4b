/*
 * Checks minisign signatures with OpenSSL's Ed25519. Keys and signatures arrive as base64 of their
 * files and are split into lines. Their binary lines are checked for length, algorithm tag and key
 * id before any cryptography runs. verify_minisign checks the package signature over the raw bytes
 * or their BLAKE2b-512 digest. It then checks a global signature over that signature plus the
 * trusted comment, so it needs a key already read by read_minisign_public_key.
 */
#include "app_updater/minisign.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>

#include "base/base64.hpp"

namespace brelto::app_updater {

namespace {

// Two algorithm bytes and an eight-byte key id, then a 32-byte key or a 64-byte signature: 42 and
// 74 decoded bytes.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The file's lines, without their line breaks (a "\r" before one too).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A last line without a break is kept. A trailing break adds no empty line, because the loop
    // stops once the text runs out.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// A fresh key object is built from the 32 raw bytes on each call. The signature is always read as
// 64 bytes from the pointer, so callers must pass at least that many. OpenSSL's Ed25519 takes no
// digest and only the one-shot EVP_DigestVerify.
bool ed25519_verify(const MinisignPublicKey& key, std::string_view message, const std::uint8_t* signature) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature, 64, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

// Returns the 64 raw digest bytes, not hex, because those bytes are the message a prehashed
// signature covers. Returns none if any OpenSSL step fails.
std::optional<std::string> blake2b512(std::string_view message) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), message.data(), message.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

Result<MinisignPublicKey> read_minisign_public_key(std::string_view base64_text) {
  constexpr std::string_view kBad = "the updater's public key is not a minisign public key";
  auto decoded = base64_decode(base64_text);
  if (!decoded) return fail(std::string(kBad));
  std::optional<std::string> key_line;
  // Exactly 42 decoded bytes are taken as the key line itself. Anything else is read as a file:
  // its first line that is neither empty nor an untrusted comment is decoded again as the key
  // line.
  if (decoded->size() == kKeyLineBytes) {
    key_line = std::move(*decoded);
  } else {
    for (auto line : lines_of(*decoded)) {
      if (line.empty() || line.rfind("untrusted comment:", 0) == 0) continue;
      key_line = base64_decode(line);
      break;
    }
  }
  // Keys accept only the "Ed" tag. Bytes 2 to 9 are the id and bytes 10 to 41 the key.
  if (!key_line || key_line->size() != kKeyLineBytes || key_line->compare(0, 2, "Ed") != 0) return fail(std::string(kBad));
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), key_line->data() + 2, 8);
  std::memcpy(key.key.data(), key_line->data() + 10, 32);
  return key;
}

Status verify_minisign(std::string_view message, std::string_view base64_signature, const MinisignPublicKey& key) {
  constexpr std::string_view kBad = "the signature is not a minisign signature";
  auto decoded = base64_decode(base64_signature);
  if (!decoded) return fail(std::string(kBad));
  auto lines = lines_of(*decoded);
  // untrusted comment, signature, trusted comment, global signature
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 || lines[2].rfind(kTrustedPrefix, 0) != 0) {
    return fail(std::string(kBad));
  }
  auto signature = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!signature || signature->size() != kSignatureLineBytes || !global || global->size() != 64) {
    return fail(std::string(kBad));
  }
  // "ED" means the signature covers the BLAKE2b-512 digest, "Ed" the message bytes themselves.
  const bool prehashed = signature->compare(0, 2, "ED") == 0;
  if (!prehashed && signature->compare(0, 2, "Ed") != 0) return fail("the signature uses an unknown algorithm");
  // Comparing key ids before any cryptography gives a distinct message when the wrong key is used.
  if (std::memcmp(signature->data() + 2, key.key_id.data(), 8) != 0) {
    return fail("the signature was made with another key");
  }
  const auto* sig_bytes = reinterpret_cast<const std::uint8_t*>(signature->data() + 10);
  bool valid = false;
  if (prehashed) {
    auto digest = blake2b512(message);
    valid = digest && ed25519_verify(key, *digest, sig_bytes);
  } else {
    valid = ed25519_verify(key, message, sig_bytes);
  }
  if (!valid) return fail("the signature does not match the package");
  // The trusted comment is signed together with the signature.
  std::string signed_comment(signature->data() + 10, 64);
  signed_comment.append(lines[2].substr(kTrustedPrefix.size()));
  if (!ed25519_verify(key, signed_comment, reinterpret_cast<const std::uint8_t*>(global->data()))) {
    return fail("the signature's trusted comment does not match it");
  }
  return {};
}

}  // namespace brelto::app_updater
