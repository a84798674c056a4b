#pragma once
// SHA-256 digests as the manifests, the sync engine and S3 signing write
// them.

#include <string>
#include <string_view>

namespace brelto {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits, two per
// byte, high half first.
std::string sha256_hex(std::string_view bytes);

}  // namespace brelto
