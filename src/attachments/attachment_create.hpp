#pragma once
// The one way a new attachment file is made, for the stores of this folder:
// a dated name from `new_attachment_path`'s rule, created by `create`
// (which must never replace a file: it fails with `file_exists` on a taken
// name), the next millisecond tried on a clash. The reply is the
// vault-relative path used; a failure is `error_prefix` and the cause, or
// the folder's own error.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/atomic_file.hpp"
#include "base/result.hpp"

namespace brelto::attachments {

using CreateAttachmentFile = std::function<FileResult(const std::filesystem::path& target)>;

Result<std::string> store_new_attachment(const std::filesystem::path& vault_root, std::string_view name,
                                         const CreateAttachmentFile& create, std::string_view error_prefix);

}  // namespace brelto::attachments
