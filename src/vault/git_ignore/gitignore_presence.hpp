#pragma once
// Whether any `.gitignore` can apply to a vault: the test that spares the
// `git check-ignore` run in vaults where nothing can be ignored.

#include <filesystem>

namespace brelto::vault {

// True at the first of: a regular file `.gitignore` in the vault folder
// (links followed); an entry `.gitignore` anywhere below it that is neither
// a folder nor a link (links not followed, `.git` passed over, unreadable
// entries skipped); a regular file `.gitignore` (links followed) in a
// folder above the vault that still lies inside the vault's work tree
// (this last test runs `git rev-parse`).
bool gitignore_can_apply(const std::filesystem::path& vault);

}  // namespace brelto::vault
