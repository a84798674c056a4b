// The PNG decoder over any bytes: an image it gives has a size within the
// limit and exactly four bytes a pixel; the tint runs over it unharmed.

#include <cstddef>
#include <cstdint>

#include "app_icon/app_icon.hpp"
#include "app_icon/png_image.hpp"
#include "support/fuzz_support.hpp"

namespace app_icon = brelto::app_icon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = app_icon::decode_png(brelto::fuzz::as_text(data, size));
  if (!image) return 0;
  BRELTO_FUZZ_CHECK(image->width > 0 && image->width <= app_icon::kMaxImageSide);
  BRELTO_FUZZ_CHECK(image->height > 0 && image->height <= app_icon::kMaxImageSide);
  BRELTO_FUZZ_CHECK(image->pixels.size() == std::size_t{image->width} * image->height * 4);
  app_icon::tint_pixels(image->pixels, brelto::settings::RgbColor{{255, 255, 255}});
  return 0;
}
