/*
 * Decodes PNG bytes held in memory into an RgbaImage through libpng's simplified API. The header
 * is read first and its size is checked. Only then is the buffer sized and the pixels read as
 * 8-bit RGBA.
 */
#include "app_icon/png_image.hpp"

#include <png.h>

#include <cstring>

namespace brelto::app_icon {

Result<RgbaImage> decode_png(std::string_view bytes) {
  png_image image;
  // libpng's simplified API wants the whole structure zeroed apart from the version before the
  // first read call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return fail(message);
  }
  // Checking before the buffer is sized caps the allocation at 4096 × 4096 × 4 bytes, 64 MiB. A
  // zero width or height is refused on the same path.
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
    png_image_free(&image);
    return fail("the image is larger than " + std::to_string(kMaxImageSide) + " pixels a side");
  }
  // Must be set before PNG_IMAGE_SIZE, which sizes from the format at 4 bytes a pixel: a 512 x 512
  // icon gets 1,048,576 bytes.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return fail(message);
  }
  return out;
}

}  // namespace brelto::app_icon
