#pragma once
// The notes that `git` reports as modified (tracked files only), which a
// warm scan reads again even when their stamps did not change.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "git/git_vault_location.hpp"
#include "vault/cache/stamp_walk.hpp"

namespace brelto::vault::cache {

// Note keys (by the vault's name rule, as the table was made) of
// `git status --porcelain --untracked-files=no -z` output that the table
// holds. The path before a rename or copy is ignored, so a rename
// counts by its new path; paths outside the vault's prefix are skipped.
std::set<std::string> parse_git_status_keys(std::string_view output, const git::GitVaultLocation& location,
                                            const NoteStampTable& table, paths::NameCase name_case);

// The output of that query limited to the vault's folder in its work tree;
// nothing when `git` cannot run or exits with another code than 0. Never
// logs; may run on any thread.
std::optional<std::string> git_status_output(const git::GitVaultLocation& location);

}  // namespace brelto::vault::cache
