/*
 * Stores images as attachments from two sources. Base64 text is decoded and written through
 * write_attachment_bytes. An existing file is checked for existence and a supported extension,
 * then streamed through store_new_attachment's retry loop. In that loop, each candidate path gets
 * an exclusive atomic write filled by copy_image_content in 1 MiB pieces.
 */
#include "attachments/image_store.hpp"

#include <array>
#include <system_error>

#include "attachments/attachment_create.hpp"
#include "attachments/attachment_store.hpp"
#include "base/atomic_file.hpp"
#include "base/base64.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::attachments {

namespace fs = std::filesystem;

namespace {

// The piece of the source read and written at a time.
constexpr std::size_t kImageCopyChunk = std::size_t{1} << 20;

// Streams the source into the sink a piece at a time.
std::error_code copy_image_content(const fs::path& source, FileSink& sink) {
  ReadOptions options;
  options.non_blocking = true;
  // regular_only refuses anything that is not a regular file, so a folder named "x.png" fails here
  // as the copy's error.
  options.regular_only = true;
  auto fd = open_for_reading(source, options);
  if (!fd) return fd.error();
  ReadOptions piece;
  piece.regular_only = true;
  // Each read returns at most 1 MiB; an empty piece marks the end of the file and ends the copy
  // with no error.
  piece.at_most = kImageCopyChunk;
  while (true) {
    auto bytes = read_all(fd->get(), piece);
    if (!bytes) return bytes.error();
    if (bytes->empty()) return {};
    sink.write(*bytes);
    // The sink's error is checked after every write so a failed write stops the copy, and its
    // errno-style code becomes the reported cause.
    if (sink.error() != 0) return std::error_code(sink.error(), std::generic_category());
  }
}

}  // namespace

Result<std::string> save_image_from_base64(const fs::path& vault_root, std::string_view file_name,
                                           std::string_view data) {
  // Decoding fails on the first malformed character or padding, before any folder is created.
  auto bytes = base64_decode_checked(data);
  if (!bytes) return fail("Invalid base64 data: " + bytes.error());
  return write_attachment_bytes(vault_root, file_name, *bytes);
}

bool has_supported_image_extension(std::string_view file_name) {
  if (!text::is_utf8(file_name)) return false;
  const std::size_t dot = file_name.rfind('.');
  // A dot at position 0 means a name like ".png" has no extension and is refused.
  if (dot == std::string_view::npos || dot == 0) return false;
  // Lower-casing first lets "PHOTO.JPG" match "jpg".
  const std::string extension = text::unicode_lowercase(file_name.substr(dot + 1));
  static constexpr std::array<std::string_view, 8> kImageExtensions = {"png", "jpg", "jpeg", "gif",
                                                                      "webp", "svg", "bmp", "tiff"};
  for (const auto supported : kImageExtensions) {
    if (extension == supported) return true;
  }
  return false;
}

Result<std::string> copy_image_to_attachments(const fs::path& vault_root, std::string_view source_path) {
  const std::string shown(source_path);
  // A NUL would cut the path short and name another file.
  std::error_code error;
  // With an error_code, status reports a missing or unreadable path without throwing; either
  // outcome is refused with the path exactly as given.
  if (source_path.find('\0') != std::string_view::npos || !fs::exists(fs::status(fs::path(shown), error)) || error) {
    return fail("Source file does not exist: " + shown);
  }
  const fs::path source(shown);
  // Only the final component names the attachment; the source's folders never appear in it.
  const std::string file_name = source.filename().string();
  if (!has_supported_image_extension(file_name)) return fail("Not a supported image format: " + shown);
  // A supported extension means the name is UTF-8 text, so it names the
  // attachment as it is.
  return store_new_attachment(
      vault_root, file_name,
      [&](const fs::path& target) {
        AtomicWriteOptions options = created_through_umask();
        options.must_not_exist = true;
        return replace_file_with(
            target, [&](FileSink& sink) { return copy_image_content(source, sink); }, options);
      },
      "Failed to copy image: ");
}

}  // namespace brelto::attachments
