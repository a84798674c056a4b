#pragma once
// The guidance file for coding agents that every vault carries, `AGENTS.md`
// at its root, written from the template built into the app; when a vault's
// copy is the app's own, missing, replaceable or the user's; the migration
// of the older `config/agents.md`; and the welcome note of a new vault.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::vault_lifecycle {

inline constexpr std::string_view kAgentsMdName = "AGENTS.md";
inline constexpr std::string_view kLegacyConfigFolderName = "config";
inline constexpr std::string_view kLegacyAgentsMdName = "agents.md";
inline constexpr std::string_view kWelcomeNoteName = "welcome_to_brelto.md";

// The current template, byte for byte as it is written (LF line ends, a
// line end after the last line).
std::string_view agents_md_template();
// The welcome note of a new vault, byte for byte as it is written.
std::string_view welcome_note_text();

// CR LF pairs made LF (when the text has any), then Unicode white space
// trimmed at both ends: the form every comparison with a template uses.
std::string normalize_guidance_text(std::string_view text);
// True when the normalised text is empty or is one of the templates of
// earlier releases.
bool is_superseded_agents_template(std::string_view text);
// Whether the `AGENTS.md` at `agents_md` may be overwritten by the template:
// missing, blank, a pointer to `config/agents.md`, a superseded template, or
// a frontmatter block with nothing after it. A file that cannot be read as
// UTF-8 text is the user's own and never replaceable.
bool agents_md_is_replaceable(const std::filesystem::path& agents_md);

// True when `path` exists and resolves, through links, to something outside
// `vault`. The guidance writers neither read, write through nor delete such
// a path: a vault's files may come from elsewhere (a clone, a restore).
bool leads_out_of_vault(const std::filesystem::path& vault, const std::filesystem::path& path);

enum class AgentsGuidanceState { managed, missing, broken, custom };

struct GuidanceStatus {
  AgentsGuidanceState agents_state = AgentsGuidanceState::missing;
  bool can_restore = true;  // missing or broken
};
GuidanceStatus vault_ai_guidance_state(const std::filesystem::path& vault);

// Writes the template as the vault's `AGENTS.md` when the file there is
// replaceable and does not lead out of the vault. True when it wrote. Failure: "Failed to write {}: {}".
Result<bool> write_agents_md_template(const std::filesystem::path& vault);

struct ConfigAgentsMigration {
  bool migrated = false;  // the root file was written from the legacy one
  bool removed = false;   // the legacy file was deleted
};
// Moves the text of `legacy` (a vault's `config/agents.md`) into `root` (its
// `AGENTS.md`) when `root` is replaceable, then deletes `legacy`; an empty
// legacy file is only deleted. Neither file is touched when it leads out of
// the vault `root` stands in. Failures: "Failed to write AGENTS.md: {}",
// "Failed to remove config/agents.md: {}".
Result<ConfigAgentsMigration> migrate_config_agents_md(const std::filesystem::path& root,
                                                       const std::filesystem::path& legacy);
// Removes the vault's `config` folder when it is an empty folder (never a
// link standing for one). True when
// removed. Failures: "Failed to inspect {}: {}", "Failed to remove {}: {}".
Result<bool> remove_empty_config_dir(const std::filesystem::path& vault);

// Writes the welcome note into the vault when nothing stands at its name.
// True when it wrote. Failure: "Failed to write {}: {}".
Result<bool> write_welcome_note(const std::filesystem::path& vault);

}  // namespace brelto::vault_lifecycle
