#pragma once
// Random version-4 UUIDs, for names that must not collide between writers.

#include <cstddef>
#include <string>

namespace brelto {

// 36 characters, lower-case, 8-4-4-4-12 hexadecimal digits with the version
// nibble 4 and the RFC 4122 variant bits. Drawn from the kernel's random
// source.
std::string random_uuid_v4();

// `count` ASCII letters and digits, each drawn evenly from the 62, for the
// random part of a file name.
std::string random_letters_and_digits(std::size_t count);

// Fills `size` bytes at `data` from the same random source.
void fill_random_bytes(unsigned char* data, std::size_t size);

}  // namespace brelto
