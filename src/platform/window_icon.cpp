/*
 * Checks raw RGBA data before it becomes a WindowIcon: the size must be non-zero and the data must
 * hold exactly four bytes per pixel. On failure, the message gives both the byte count found and
 * the count expected.
 */
#include <string>

#include "platform/window.hpp"

namespace brelto::platform {

Result<WindowIcon> make_window_icon(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return fail("an icon needs at least one pixel");
  // The product is computed in size_t rather than 32 bits; a 16x16 icon needs 1024 bytes.
  if (rgba.size() != std::size_t{width} * height * 4) {
    return fail("the icon has " + std::to_string(rgba.size()) + " bytes of pixels, not the " +
                std::to_string(std::size_t{width} * height * 4) + " of " + std::to_string(width) + "x" +
                std::to_string(height) + " RGBA");
  }
  return WindowIcon{width, height, std::move(rgba)};
}

}  // namespace brelto::platform
