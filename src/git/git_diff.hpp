#pragma once
// Unified diff texts for the page: what one commit changed, one file in one
// commit, and one file's uncommitted changes. No repository-configured diff
// program or text conversion ever runs (`--no-ext-diff`, `--no-textconv`).

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::git {

inline constexpr std::string_view kInvalidCommitHash = "Invalid commit hash";

// 4 to 64 ASCII hexadecimal digits, nothing else.
bool is_valid_commit_hash(std::string_view hash);

// The diff of a file git does not know yet, built from its content: the
// header lines, "@@ -0,0 +1,N @@" and every line with "+" in front (lines
// split at line feeds, a carriage return before one dropped), joined by
// line feeds, with none after the last content line.
std::string untracked_file_diff(std::string_view pathspec, std::string_view content);

// `git show` of the commit's patch. Errors: "Invalid commit hash" (before
// anything runs), the workspace's, "Failed to run git show: {}", git's
// trimmed standard error.
Result<std::string> commit_diff(const std::filesystem::path& vault, std::string_view commit_hash);

// The file's diff against the commit's parent; when that is empty (a root
// commit, a commit that left the file alone) the new-file diff of the file
// as the commit holds it; the empty text when the commit has no such file.
Result<std::string> file_diff_at_commit(const std::filesystem::path& vault, const std::filesystem::path& file,
                                        std::string_view commit_hash);

// The working-tree diff, else the staged one, else for an untracked file
// its new-file diff (read as UTF-8: "Failed to read file: {}"); the empty
// text for a clean or ignored file.
Result<std::string> working_tree_file_diff(const std::filesystem::path& vault, const std::filesystem::path& file);

}  // namespace brelto::git
