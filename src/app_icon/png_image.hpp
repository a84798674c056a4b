#pragma once
// PNG images decoded to 8-bit RGBA (libpng).

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::app_icon {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 4 bytes a pixel, row by row
};

// The largest image decoded: the icon is 512 x 512, and nothing larger than
// 4096 x 4096 is worth the memory.
inline constexpr std::uint32_t kMaxImageSide = 4096;

// Any PNG (palette, grey, 16-bit, interlaced) converted to 8-bit RGBA; the
// error is the decoder's message.
Result<RgbaImage> decode_png(std::string_view bytes);

}  // namespace brelto::app_icon
