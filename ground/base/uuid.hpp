#pragma once
// Random version-4 UUIDs, for names that must not collide between writers.

#include <string>

namespace brelto {

// 36 characters, lower-case, 8-4-4-4-12 hexadecimal digits with the version
// nibble 4 and the RFC 4122 variant bits. Drawn from the kernel's random
// source.
std::string random_uuid_v4();

}  // namespace brelto
