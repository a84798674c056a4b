#pragma once
// Images the editor stores as new attachments (see attachment_store.hpp
// for where they go and how they are named): bytes the page sends as
// base64, and copies of image files from anywhere on disk. Neither ever
// replaces a file; each returns the vault-relative path it used.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::attachments {

// Decodes `data` as standard base64 with canonical "=" padding and nothing
// else around it (no data-URL prefix, no white space): "Invalid base64
// data: {}" with the decoder's description of the first fault. The bytes,
// whatever they hold, are stored under `file_name` as given.
Result<std::string> save_image_from_base64(const std::filesystem::path& vault_root, std::string_view file_name,
                                           std::string_view data);

// True for the image extensions a copy accepts (png, jpg, jpeg, gif, webp,
// svg, bmp, tiff), compared after full Unicode lower-casing; the extension
// is the text after the file name's last dot, none when that dot is the
// first character or the name is not UTF-8.
bool has_supported_image_extension(std::string_view file_name);

// Copies the file at `source_path` (taken as it is) into the vault as a
// new attachment named after its file name. "Source file does not exist:
// {}" when its metadata cannot be read, "Not a supported image format: {}"
// for another extension (both with the path as given; the content is not
// looked at), "Failed to copy image: {}" (cause) when the copy fails, a
// folder named like an image included. The file is streamed, never held
// whole.
Result<std::string> copy_image_to_attachments(const std::filesystem::path& vault_root, std::string_view source_path);

}  // namespace brelto::attachments
