#pragma once
// Making a new vault folder and putting its first files into it, and
// finding a free place for one. A new vault is not registered here: the
// page adds it to the vault list itself.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::vault_lifecycle {

inline constexpr std::string_view kVaultNotAFolderKey = "vault.create.notAFolder";
inline constexpr std::string_view kVaultNotEmptyKey = "vault.create.notEmpty";
inline constexpr std::string_view kAppVaultNameInvalidKey = "mobile.appVault.nameInvalid";
inline constexpr std::string_view kAppVaultRootUnavailableKey = "mobile.appVault.rootUnavailable";

// The most numbered neighbours tried for a taken vault path: "Name 2" to
// "Name 100".
inline constexpr int kLastVaultNumber = 100;

// True when nothing can be found at `path`, or it is a folder without a
// single entry (hidden ones count). A file, or a folder whose first entry
// cannot be read, is false.
bool is_missing_or_empty_dir(const std::filesystem::path& path);

// `path` when it is missing or an empty folder, else the first of
// "<name> 2" ... "<name> 100" beside it that is; `path` itself when all are
// taken (creating it then fails with the reason).
std::filesystem::path first_free_vault_path(const std::filesystem::path& path);

// Creates `vault` with every missing parent, refusing a file
// (i18n "vault.create.notAFolder") and a folder with any entry
// (i18n "vault.create.notEmpty"), then seeds it with `AGENTS.md` and the
// welcome note. A seed that cannot be written never fails the creation;
// nothing is undone when a later step fails.
Status create_vault_dir(const std::filesystem::path& vault);

// `name` trimmed, checked as a typed file name (i18n
// "mobile.appVault.nameInvalid"), created as a vault below `vaults_dir`
// (i18n "mobile.appVault.rootUnavailable" when there is none). The vault's
// canonical path as text.
Result<std::string> create_app_vault(std::string_view name, const std::optional<std::filesystem::path>& vaults_dir);

// The default vault path, or its first free numbered neighbour, created as
// a vault. Its canonical path as text.
Result<std::string> create_default_vault();

// True when `path` (after `~` expansion) is an existing folder, links
// followed; never an error.
bool vault_folder_exists(std::string_view path);

}  // namespace brelto::vault_lifecycle
