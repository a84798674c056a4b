#pragma once
// The Getting Started vault: a ready-made vault with sample notes, built
// from a template published outside the app, either cloned with git (a
// repository of its own, cut loose from the template, its AGENTS.md brought
// up to date and committed) or downloaded as a zip archive and unpacked
// into the app vaults folder. Neither registers the new vault: the page is
// told where it is. Every operation here blocks its thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::vault_lifecycle {

inline constexpr std::string_view kGettingStartedRepoUrlVar = "brelto_getting_started_repo_url";
inline constexpr std::string_view kGettingStartedArchiveUrlVar = "brelto_getting_started_archive_url";
inline constexpr std::string_view kGettingStartedBranchVar = "brelto_getting_started_template_branch";

inline constexpr std::string_view kDefaultTemplateRepoUrl = "https://github.com/brelto/getting-started-vault.git";
inline constexpr std::string_view kDefaultTemplateArchiveUrl =
    "https://github.com/brelto/getting-started-vault/releases/latest/download/getting-started-vault.zip";

inline constexpr std::string_view kGettingStartedFolderName = "Getting Started";
inline constexpr std::string_view kTemplateUserAgent = "brelto template importer";
inline constexpr std::string_view kTemplateCommitMessage = "Initialize brelto config files";

inline constexpr std::string_view kArchiveUrlUnsetKey = "mobile.archive.urlUnset";
inline constexpr std::string_view kArchiveDownloadFailedKey = "mobile.archive.downloadFailed";
inline constexpr std::string_view kArchiveTargetExistsKey = "mobile.archive.targetExists";

// Clones the template repository (`brelto_getting_started_repo_url`, read
// afresh, or the built-in one) shallowly into `target`, removes its
// remotes, replaces an outdated AGENTS.md with the app's template, runs the
// guidance seeding, and commits when that left changes. The vault's
// canonical path as text. A failure after the clone leaves the clone as the
// finished steps made it.
Result<std::string> create_getting_started_from_repo(const std::filesystem::path& target);

// Downloads the template archive into a new temporary file in `temp_folder`
// (removed when the call ends), unpacks it into a staging folder in
// `vaults_folder` and moves its content to "Getting Started" there, then
// seeds AGENTS.md. The new vault's canonical path as text.
Result<std::string> import_template_archive(std::string_view archive_url, const std::filesystem::path& temp_folder,
                                            const std::filesystem::path& vaults_folder);

// The template archive URL: `brelto_getting_started_archive_url` (or the
// built-in URL) used as it is when it names a .zip, else taken as a
// repository URL whose branch archive is built; none when nothing is left.
std::optional<std::string> getting_started_archive_url();

// True when a cloned AGENTS.md is one the app should replace: blank or a
// superseded template, or carrying the phrases of earlier templates.
bool cloned_agents_md_is_outdated(std::string_view content);

// The path as text, or "Vault path '{}' is not valid UTF-8".
Result<std::string> vault_path_text(const std::filesystem::path& path);

}  // namespace brelto::vault_lifecycle
