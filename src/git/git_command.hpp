#pragma once
// The one way the app runs `git`: the configured program with fixed
// options, an argument vector (never a shell string) and, for path lists,
// NUL-separated input and output. `git/git_runner.hpp` runs what is built
// here and reads its output.

#include <cstddef>
#include <filesystem>

#include "base/result.hpp"
#include "git/git_vault_location.hpp"
#include "platform/process.hpp"

namespace brelto::git {

// `git` (or the program of the settings `git_provider` "custom" and
// `git_path`) with the child's PATH, the environment overrides and the
// fixed "-c" options, nothing else yet: the caller adds arguments, folder
// and pipes. Settings are read afresh on every call; never fails (every
// problem with them gives the program `git`).
platform::ProcessOptions git_base_command();

// git_base_command() followed by "-C" and `folder`; fails with "Git path
// '{}' is not valid UTF-8" when the folder's name is not.
Result<platform::ProcessOptions> git_command_in(const std::filesystem::path& folder);

// The number of fixed arguments every run starts with ("-c" and a setting,
// five times), right after the program.
inline constexpr std::size_t kFixedGitArgumentCount = 10;

}  // namespace brelto::git
