#pragma once
// Whether any `.gitignore` can apply to a vault: the test that spares the
// `git check-ignore` run in vaults where nothing can be ignored.

#include <filesystem>
#include <optional>

#include "git/git_vault_location.hpp"

namespace brelto::vault {

// True at the first of: a regular file `.gitignore` in the vault folder
// (links followed); an entry `.gitignore` anywhere below it that is neither
// a folder nor a link (links not followed, `.git` passed over, unreadable
// entries skipped); a regular file `.gitignore` (links followed) in a
// folder above the vault that still lies inside the vault's work tree
// (found through git::find_git_vault_location, which runs `git rev-parse`
// only where a `.git` may be).
bool gitignore_can_apply(const std::filesystem::path& vault);

// What a listing learnt of a vault while it walked it, so that
// gitignore_can_apply need not walk it again nor ask git where it lies.
struct KnownGitignoreFacts {
  // The walk met an entry `.gitignore` that is neither a folder nor a link.
  bool tree_holds_gitignore = false;
  // Whether git was asked where the vault lies, and where: in its work
  // tree (nothing: in none). Unknown, the check asks itself.
  bool location_known = false;
  std::optional<git::GitVaultLocation> location;
};

// While one is alive on a thread, gitignore_can_apply on that thread for
// that vault (the same path) answers from the facts and one stat of the
// vault's own `.gitignore` instead. Scopes do not nest: an inner one for
// another vault hides the outer.
class GitignoreFactsScope {
 public:
  GitignoreFactsScope(const std::filesystem::path& vault, const KnownGitignoreFacts& facts);
  ~GitignoreFactsScope();
  GitignoreFactsScope(const GitignoreFactsScope&) = delete;
  GitignoreFactsScope& operator=(const GitignoreFactsScope&) = delete;

 private:
  const std::filesystem::path& vault_;
  const KnownGitignoreFacts& facts_;
  GitignoreFactsScope* outer_;

  friend bool gitignore_can_apply(const std::filesystem::path& vault);
};

}  // namespace brelto::vault
