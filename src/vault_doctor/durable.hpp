#pragma once
// The doctor's two ways of writing a file. Both flush the bytes to disk
// before they return; error texts name the file and the OS cause.

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.hpp"

namespace brelto::vault_doctor {

// In place: missing folders created, the file created or truncated,
// written whole and flushed. A failure leaves whatever was written.
// "Failed to create {}: {}", "Failed to write {}: {}", "Failed to sync {}: {}".
Status write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// The same for a file that must not exist yet: false, with nothing touched,
// when the name is taken. A failed write removes the new file again.
Result<bool> write_new_file_durably(const std::filesystem::path& path, std::string_view bytes);

// Called after the temporary file is flushed and right before it is renamed
// over the target; an error abandons the replacement.
using BeforeRename = std::function<Status()>;

// The target changes only in the last step: `replace_file`, the editor's
// own save, so a link is followed by the same rule (written through to the
// end of its chain, the link kept); an existing target keeps its mode. On
// failure the temporary file is removed and the target is untouched.
// "{} has no parent directory", "Failed to create temp file next to {}: {}",
// "Failed to write temp file for {}: {}", "Failed to sync temp file for {}: {}",
// "Failed to replace {}: {}", or the error of `before_rename`.
Status replace_file_via_temp(const std::filesystem::path& target, std::string_view bytes,
                             const BeforeRename& before_rename = {});

}  // namespace brelto::vault_doctor
