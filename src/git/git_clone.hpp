#pragma once
// Cloning a repository into a new vault folder: the destination checked
// first, `git clone` run without any prompt, its typical failures turned
// into errors the page translates, and what a failed clone left removed.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::git {

inline constexpr std::string_view kCloneDestinationNotAFolderKey = "vault.clone.error.destinationNotAFolder";
inline constexpr std::string_view kCloneDestinationNotEmptyKey = "vault.clone.error.destinationNotEmpty";
inline constexpr std::string_view kCloneGitMissingKey = "vault.clone.error.gitMissing";
inline constexpr std::string_view kCloneAuthKey = "vault.clone.error.auth";
inline constexpr std::string_view kCloneNotFoundKey = "vault.clone.error.notFound";
inline constexpr std::string_view kCloneNetworkKey = "vault.clone.error.network";

// The error for a failed `git clone` whose failure text is `detail`: the
// translatable error of the first marker it holds, with the detail as its
// value "detail", or "git clone failed: " and the detail.
std::string clone_failure_error(std::string_view detail);

// Clones `url` (not checked here: callers pass what
// `validate_repository_url` accepted, or a URL of their own) into `dest`,
// which must be missing or an empty folder (taken lexically normalised, so
// ".." and a trailing separator are resolved before anything is checked);
// missing parent folders are created. `shallow` takes the latest commit only. Git runs with standard
// input the null device and every prompt off (terminal, credential manager,
// SSH askpass), so a missing credential fails instead of waiting.
// Returns the canonical path of the new folder. After a failed clone no
// folder git created stays; a destination that was an empty folder before
// is kept, emptied again.
Result<std::string> git_clone_into(std::string_view url, const std::filesystem::path& dest, bool shallow);

}  // namespace brelto::git
