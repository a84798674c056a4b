#pragma once
// Where a new attachment goes, and storing one: attachments/<year>/<month>/
// <milliseconds>_<sanitised name> below the vault root (local date, one
// reading of the clock). A stored attachment never replaces a file: the
// bytes are written to a temp file and moved to a name nobody holds yet,
// the next millisecond taken on a clash; the reply is the path used.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::attachments {

struct NewAttachmentPath {
  std::filesystem::path full;
  // "attachments/Y/M/name": forward slashes, no leading slash.
  std::string relative;
};

// Creates the dated folder with its parents ("Failed to create attachments
// directory: {}") and names a file in it for `name` (every character that
// is neither a Unicode letter or digit nor "." or "_" made "_"); writes no
// file.
Result<NewAttachmentPath> new_attachment_path(const std::filesystem::path& vault_root, std::string_view name);

// Stores `bytes` as a new attachment named after `name` and returns its
// vault-relative path. "Failed to write attachment: {}" (cause); a failed
// write leaves no file.
Result<std::string> write_attachment_bytes(const std::filesystem::path& vault_root, std::string_view name,
                                           std::string_view bytes);

}  // namespace brelto::attachments
