/*
 * Registers the commands that inspect and maintain a vault's seeded content: the AGENTS.md
 * guidance status and its restore, seed repair, migrating frontmatter to tags, and the agent
 * permission mode. Each writing command first resolves the path against the registered vaults and
 * fails with that error for any other folder. After writing, it passes the files it wrote to
 * mark_vault_paths_changed.
 */
#include "commands/vault_lifecycle/vault_seeding_commands.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/vault_lifecycle/vault_guidance_status_record.hpp"
#include "dispatch/command_registry.hpp"
#include "paths/path_forms.hpp"
#include "vault_boundary/active_vault.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_lifecycle/ai_config/vault_ai_config.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"
#include "vault_lifecycle/guidance/vault_seeding.hpp"
#include "vault_lifecycle/migration/frontmatter_migration.hpp"

namespace brelto::commands {

namespace fs = std::filesystem;
namespace lifecycle = vault_lifecycle;

namespace {

std::string agents_state_text(lifecycle::AgentsGuidanceState state) {
  switch (state) {
    case lifecycle::AgentsGuidanceState::managed: return "managed";
    case lifecycle::AgentsGuidanceState::missing: return "missing";
    case lifecycle::AgentsGuidanceState::broken: return "broken";
    case lifecycle::AgentsGuidanceState::custom: return "custom";
  }
  // Reached only for a value outside the four named states, which is reported as "custom".
  return "custom";
}

VaultAiGuidanceStatus guidance_status(const fs::path& vault) {
  const auto status = lifecycle::vault_ai_guidance_state(vault);
  return {agents_state_text(status.agents_state), status.can_restore};
}

Result<VaultAiGuidanceStatus> restore_guidance_command(const std::string& vault_path) {
  auto vault = vault_boundary::resolve_registered_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto written = lifecycle::write_agents_md_template(vault->root);
  if (!written) return fail(std::move(written).error());
  // The template write reports whether it wrote anything; only then is AGENTS.md marked changed,
  // and the status is read again either way.
  if (*written) {
    vault_changes::mark_vault_paths_changed(vault->root, std::vector<fs::path>{vault->root / lifecycle::kAgentsMdName});
  }
  return guidance_status(vault->root);
}

Result<std::string> repair_vault_command(const std::string& vault_path) {
  auto vault = vault_boundary::resolve_registered_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto repaired = lifecycle::repair_vault_seeds(vault->root);
  if (!repaired) return fail(std::move(repaired).error());
  // The notes the repair wrote are marked changed on every success, even when the list is empty.
  vault_changes::mark_vault_paths_changed(vault->root, repaired->written_notes);
  return std::string("Vault repaired");
}

Result<std::uint64_t> migrate_type_to_tags_command(const std::string& vault_path) {
  auto vault = vault_boundary::resolve_registered_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto migrated = lifecycle::migrate_frontmatter_to_tags(vault->root);
  if (!migrated) return fail(std::move(migrated).error());
  vault_changes::mark_vault_paths_changed(vault->root, migrated->rewritten);
  // The reply is migrated->count widened to a 64-bit number; the rewritten paths are marked
  // changed first.
  return static_cast<std::uint64_t>(migrated->count);
}

Result<lifecycle::VaultAiConfig> set_permission_mode_command(const std::string& vault_path,
                                                             const std::optional<std::string>& mode) {
  auto vault = vault_boundary::resolve_registered_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto stored = lifecycle::set_vault_ai_permission_mode(vault->root, mode);
  if (!stored) return fail(std::move(stored).error());
  // The reply carries the configuration as it was stored, not the mode as it was requested.
  return lifecycle::VaultAiConfig{std::move(*stored)};
}

}  // namespace

void register_vault_seeding_commands(dispatch::CommandRegistry& registry) {
  registry.add("get_vault_ai_guidance_status", {"vaultPath"}, [](std::string vault_path) {
    // Reading the status needs no registered vault: the path is only normalised, so any folder can
    // be asked about.
    return guidance_status(paths::normalize_user_path(vault_path));
  });
  registry.add("restore_vault_ai_guidance", {"vaultPath"},
               [](std::string vault_path) { return restore_guidance_command(vault_path); });
  registry.add("repair_vault", {"vaultPath"}, [](std::string vault_path) { return repair_vault_command(vault_path); });
  registry.add("migrate_type_to_tags", {"vaultPath"},
               [](std::string vault_path) { return migrate_type_to_tags_command(vault_path); });
  registry.add("get_vault_ai_config", {"vaultPath"}, [](std::string vault_path) {
    // As with the status, any folder is read after normalising, with no resolve_registered_vault
    // check.
    return lifecycle::VaultAiConfig{lifecycle::read_vault_ai_config(paths::normalize_user_path(vault_path))};
  });
  registry.add("set_vault_ai_agent_permission_mode", {"vaultPath", "mode"},
               [](std::string vault_path, std::optional<std::string> mode) {
                 return set_permission_mode_command(vault_path, mode);
               });
}

}  // namespace brelto::commands
