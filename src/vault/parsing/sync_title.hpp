#pragma once
// Keeping a note's `_title` frontmatter key in step with its file name.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace brelto::vault {

// When the note's `_title` no longer yields its file name (or it has none),
// sets `_title` to the title made from the file name and returns that
// title; returns none when `_title` still agrees. The note is replaced
// atomically, and only when its bytes change; no write tripwire, no
// `_modified` stamp. Errors: "Failed to read {}: {}", "Failed to update
// frontmatter: {}", "Failed to write {}: {}".
Result<std::optional<std::string>> sync_title_frontmatter(const std::filesystem::path& path);

}  // namespace brelto::vault
