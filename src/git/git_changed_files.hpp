#pragma once
// What a git operation changed in a vault, told to the vault's caches: a
// pull, a rebase that goes on, anything that moves HEAD or writes the work
// tree. The commit before is taken first, the files that differ from it
// are marked after.

#include <filesystem>
#include <optional>
#include <string>

#include "git/git_vault_location.hpp"

namespace brelto::git {

// The commit HEAD names, or nothing in a repository without one.
std::optional<std::string> head_commit_id(const std::filesystem::path& repository_root);

// Marks for the vault's caches every vault file whose content now differs
// from commit `before` (commits applied since and work-tree changes alike),
// or, without a commit before, every file git now tracks in the vault.
void mark_vault_files_changed_since(const GitVaultLocation& location, const std::optional<std::string>& before);

}  // namespace brelto::git
