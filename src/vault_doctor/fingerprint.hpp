#pragma once
// The content fingerprint every doctor record carries: FNV-1a 64 over the
// raw bytes, stored as 16 lower-case hexadecimal digits.

#include <cstdint>
#include <string>
#include <string_view>

namespace brelto::vault_doctor {

std::uint64_t content_fingerprint(std::string_view bytes);

// "cbf29ce484222325" for no bytes.
std::string fingerprint_text(std::uint64_t fingerprint);
std::string content_fingerprint_text(std::string_view bytes);

}  // namespace brelto::vault_doctor
