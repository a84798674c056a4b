#pragma once
// Bringing a vault's seeds up to date: the guidance file moved out of the
// old `config` folder, the current `AGENTS.md` template where the file may
// be replaced, and (for a repair) the frontmatter migration and the
// `.gitignore` seed.

#include <filesystem>
#include <vector>

#include "base/result.hpp"

namespace brelto::vault_lifecycle {

inline constexpr std::string_view kConfigSeedLogTarget = "brelto_lib::vault::config_seed";

// Writes the `AGENTS.md` template where the vault's file may be replaced,
// and says so in the log when it did; an error is dropped, since a vault
// stands without its guidance file.
void seed_agents_md_template(const std::filesystem::path& vault);

// The body of the start-up thread for one folder: the legacy guidance
// moved, the empty `config` folder removed, the template written, each
// logged when it did something. A step's error is dropped and the next
// step runs.
void seed_vault_guidance(const std::filesystem::path& folder);

struct VaultRepair {
  // The notes the repair wrote (rewritten notes, `AGENTS.md`), spelled on
  // top of the vault path given.
  std::vector<std::filesystem::path> written_notes;
};

// The frontmatter migration, the legacy guidance move, the empty `config`
// folder's removal, the template and the `.gitignore` seed, in this order,
// stopping at the first error (what was done stays done).
Result<VaultRepair> repair_vault_seeds(const std::filesystem::path& vault);

}  // namespace brelto::vault_lifecycle
