#pragma once
// minisign signatures (Ed25519, over the bytes or over their BLAKE2b-512
// digest) checked against a minisign public key. Keys and signatures come
// as the base64 text of their files, the way update metadata carries them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::app_updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The base64 of a public-key file (a comment line and the key line), or
// the key line itself.
Result<MinisignPublicKey> read_minisign_public_key(std::string_view base64_text);

// Checks the signature (the base64 of a .minisig file) of `message`,
// including the trusted comment's global signature.
Status verify_minisign(std::string_view message, std::string_view base64_signature, const MinisignPublicKey& key);

}  // namespace brelto::app_updater
