#pragma once
// Attachments that real viewers open: a valid PNG picture (uncompressed
// deflate blocks, so no compression library is needed) and a valid one-page
// PDF file.

#include <cstdint>
#include <string>
#include <string_view>

#include "gen_vault/rng.hpp"

namespace brelto::gen_vault {

// An RGB picture of `width` x `height` pixels, a gradient with noise.
std::string png_bytes(Rng& rng, std::uint32_t width, std::uint32_t height);

// One page showing `title` and `body` in Helvetica; bytes beyond ASCII
// are shown as '?'.
std::string pdf_bytes(std::string_view title, std::string_view body);

// The CRC-32 that PNG chunks carry.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace brelto::gen_vault
