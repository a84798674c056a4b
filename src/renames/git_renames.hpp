#pragma once
// Renames of notes that git sees between HEAD and the working tree.

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "renames/detected_rename.hpp"

namespace brelto::renames {

// `git diff HEAD --name-status --diff-filter=R -M -- <prefix or .>` in the
// vault's work tree: the renames whose two sides lie inside the vault and
// end in ".md" (exact case), vault-relative with "/", in git's order. An
// empty list when the vault lies in no work tree (no git run at all when
// surely none) or git exits non-zero (a repository without a commit). The
// errors of placing the vault ("invalid_vault", "provider_unavailable",
// "vault_resolution_failed", "invalid_git_prefix") unchanged; "Failed to
// run git diff: {}" when git cannot be run. Names git prints quoted (a
// double quote, a backslash, a tab or another control character in them)
// are unquoted; git's fixed options leave every other byte as it is.
Result<std::vector<DetectedRename>> detect_git_renames(const std::filesystem::path& vault);

}  // namespace brelto::renames
