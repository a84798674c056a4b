#pragma once
// Seam: the active-vault checks of the vault file commands, as
// `note_health_snapshot` needs them. The note commands own the real checks
// (`select_note_vault`, then `resolve_path_in_active_vault`); once they are
// built, health_vault_seam.cpp becomes a call of theirs. Until then it
// carries the same rules: the vault comes from `vaults.json`, and the path
// must lie inside that vault's canonical root.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace brelto::vault_doctor {

// The note to measure, inside the vault that `vault_path` names (which must
// be the active vault or a known one) or, without one, inside the known
// vault that holds the path, else the active vault. The file need not
// exist. Errors: "No active vault selected", "Active vault is not
// available", "Vault path must match the active vault", "Path must stay
// inside the active vault", and those of reading `vaults.json`.
Result<std::filesystem::path> resolve_note_in_vault(const std::optional<std::string>& vault_path,
                                                    const std::string& path);

}  // namespace brelto::vault_doctor
