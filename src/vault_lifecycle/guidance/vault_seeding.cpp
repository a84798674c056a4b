/*
 * Brings a vault's guidance files up to date in two ways. seed_vault_guidance chains the legacy
 * move, the empty-folder removal and the template write, logging each change and dropping errors.
 * repair_vault_seeds runs the same steps after the frontmatter migration and before the .gitignore
 * seed, stopping at the first error.
 */
#include "vault_lifecycle/guidance/vault_seeding.hpp"

#include "log/log.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"
#include "vault_lifecycle/migration/frontmatter_migration.hpp"
#include "vault_lifecycle/vault_gitignore.hpp"

namespace brelto::vault_lifecycle {

namespace fs = std::filesystem;

void seed_vault_guidance(const fs::path& folder) {
  const fs::path root = folder / kAgentsMdName;
  // The migration runs first, so that deleting the legacy file can leave the config folder empty
  // for the removal that follows.
  if (auto moved = migrate_config_agents_md(root, folder / kLegacyConfigFolderName / kLegacyAgentsMdName)) {
    if (moved->migrated) log::info(kConfigSeedLogTarget, "Migrated config/agents.md content to root AGENTS.md");
    if (moved->removed) log::info(kConfigSeedLogTarget, "Removed legacy config/agents.md");
  }
  if (auto removed = remove_empty_config_dir(folder); removed && *removed) {
    log::info(kConfigSeedLogTarget, "Removed empty config/ directory");
  }
  seed_agents_md_template(folder);
}

void seed_agents_md_template(const fs::path& vault) {
  if (auto written = write_agents_md_template(vault); written && *written) {
    log::info(kConfigSeedLogTarget, "Seeded vault AI guidance files at vault root");
  }
}

Result<VaultRepair> repair_vault_seeds(const fs::path& vault) {
  VaultRepair repair;
  auto migrated = migrate_frontmatter_to_tags(vault);
  if (!migrated) return fail(std::move(migrated).error());
  repair.written_notes = std::move(migrated->rewritten);

  const fs::path root = vault / kAgentsMdName;
  auto moved = migrate_config_agents_md(root, vault / kLegacyConfigFolderName / kLegacyAgentsMdName);
  if (!moved) return fail(std::move(moved).error());
  if (moved->migrated) repair.written_notes.push_back(root);
  // Only the error matters here; whether the folder was removed is not reported.
  if (auto removed = remove_empty_config_dir(vault); !removed) return fail(std::move(removed).error());
  auto written = write_agents_md_template(vault);
  if (!written) return fail(std::move(written).error());
  // When the migration already listed the root file, a template write over it does not list it a
  // second time.
  if (*written && !moved->migrated) repair.written_notes.push_back(root);
  if (auto seeded = ensure_vault_gitignore(vault); !seeded) return fail(std::move(seeded).error());
  return repair;
}

}  // namespace brelto::vault_lifecycle
