#pragma once
// The `.gitignore` a vault gets when it is put under version control: the
// app's machine-specific files and the usual operating-system and editor
// litter.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace brelto::vault_lifecycle {

inline constexpr std::string_view kVaultGitignoreName = ".gitignore";

inline constexpr std::string_view kVaultGitignoreSeed =
    "# brelto app files (machine-specific, never commit)\n"
    ".brelto/settings.json\n"
    ".brelto-sync/\n"
    "\n"
    "# macOS\n"
    ".DS_Store\n"
    ".AppleDouble\n"
    ".LSOverride\n"
    "\n"
    "# Thumbnails\n"
    "._*\n"
    "\n"
    "# Editors\n"
    ".vscode/\n"
    ".idea/\n"
    "*.swp\n"
    "*.swo\n";

// Writes the seed as `.gitignore` in the vault folder when nothing stands
// there (a link, even a dangling one, counts as standing there). The file
// is created, never replaced, so an existing one is never touched, also
// when it appears meanwhile. True when this call wrote it. Failure: "Failed
// to write .gitignore: {}" with the cause.
Result<bool> ensure_vault_gitignore(const std::filesystem::path& vault);

}  // namespace brelto::vault_lifecycle
