#pragma once
// SHA-256 digests as the manifests, the sync engine and S3 signing write
// them.

#include <string>
#include <string_view>

namespace brelto {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits, two per
// byte, high half first.
std::string sha256_hex(std::string_view bytes);

// The 32-byte HMAC-SHA256 of `message` under `key` (a key longer than the
// 64-byte block is hashed first).
std::string hmac_sha256(std::string_view key, std::string_view message);

// Bytes as lower-case hexadecimal digits, two per byte, high half first.
std::string hex_lower(std::string_view bytes);

}  // namespace brelto
