#pragma once
// Putting a vault folder under version control: a new repository on branch
// main, an author, the vault's `.gitignore` seed and a first commit. A broad
// personal folder and a folder inside another work tree are refused before
// anything is touched.

#include <array>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace brelto::git {

// Folder names (ASCII letters lower-cased) that are a user's broad personal
// folders rather than a vault.
inline constexpr std::array<std::string_view, 9> kBroadPersonalFolderNames{
    "music", "movies", "public", "videos", "desktop", "pictures", "documents", "downloads", "templates"};

inline constexpr std::string_view kInitialCommitMessage = "Initial vault setup";

// Checks the folder (it exists, is a folder, is no broad personal folder
// without a vault marker, lies in no other work tree), then runs `init
// --initial-branch=main`, ensures the author identity, seeds `.gitignore`
// (marked changed for the caches when written), `add .` and an unsigned
// first commit. Stops at the first failure, undoing nothing.
Status init_vault_repository(const std::filesystem::path& vault);

}  // namespace brelto::git
