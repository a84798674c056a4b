/*
 * Decides whether a vault's AGENTS.md may be overwritten with the built-in template, and writes
 * it, the welcome note and the migrated legacy file. Each writer follows the same order: refuse a
 * path that resolves outside the vault, record whether the file existed, check replaceability,
 * then write. write_guidance_file makes that last step: it replaces an existing file, or creates a
 * new one without ever overwriting a file that appeared meanwhile. Template comparisons all go
 * through normalize_guidance_text, so line-end style and surrounding white space never decide
 * whether a file is replaceable.
 */
#include "vault_lifecycle/guidance/agents_guidance.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "base/atomic_file.hpp"
#include "base/path_compare.hpp"
#include "frontmatter/split.hpp"
#include "note_file/note_read.hpp"
#include "text/unicode.hpp"
#include "vault_lifecycle/guidance/guidance_texts.hpp"

namespace brelto::vault_lifecycle {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kConfigPointer = "See config/agents.md";

// stat follows links, so a dangling link counts as missing here.
bool metadata_readable(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_blank(std::string_view text) { return text::trim_white_space(text).empty(); }

// The text after a closed frontmatter block, less the one line end that
// closes the fence; none when the text has no closed block.
std::optional<std::string_view> text_after_frontmatter(std::string_view text) {
  const auto split = frontmatter::split_frontmatter(text);
  const auto* found = std::get_if<frontmatter::frontmatter_split::Found>(&split);
  if (found == nullptr) return std::nullopt;
  std::string_view rest = found->body;
  // Only one line end is dropped, and only the kind the split reported. Example: "---\na:
  // 1\n---\n\n" leaves "\n", which is still blank.
  if (rest.starts_with(found->newline)) rest.remove_prefix(found->newline.size());
  return rest;
}

// Checks run cheapest first: blank, any mention of the legacy pointer text, a superseded template,
// then a frontmatter block with only white space after it.
bool replaceable_text(std::string_view text) {
  if (is_blank(text)) return true;
  if (text.find(kConfigPointer) != std::string_view::npos) return true;
  if (is_superseded_agents_template(text)) return true;
  const auto rest = text_after_frontmatter(text);
  return rest && is_blank(*rest);
}

enum class GuidanceWrite { written, taken };

// A file that was there is replaced whole (a crash leaves the old text or
// the new one); where nothing stood the file is created, so one that
// appears meanwhile is never overwritten.
tl::expected<GuidanceWrite, std::error_code> write_guidance_file(const fs::path& target, std::string_view text,
                                                                 bool existed) {
  if (existed) {
    auto replaced = replace_file(target, text);
    if (!replaced) return tl::unexpected(replaced.error().code);
    return GuidanceWrite::written;
  }
  auto created = create_new_file(target, text);
  if (created) return GuidanceWrite::written;
  // file_exists means another file took the name after the existence check; this is reported as
  // taken, not as an error.
  if (created.error().code == std::errc::file_exists) return GuidanceWrite::taken;
  return tl::unexpected(created.error().code);
}

}  // namespace

// A path that cannot be resolved, usually because it does not exist, does not count as leading
// out. A vault that cannot be resolved makes every path count as leading out.
bool leads_out_of_vault(const fs::path& vault, const fs::path& path) {
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  if (error) return false;
  const fs::path root = fs::canonical(vault, error);
  return error || !path_inside(resolved, root);
}

std::string normalize_guidance_text(std::string_view text) {
  std::string unified;
  // Only a CR directly before an LF is dropped, and a lone CR stays. Example: "a\r\n\r\nb "
  // becomes "a\n\nb". Text with no CR LF pair skips the copy.
  if (text.find("\r\n") != std::string_view::npos) {
    unified.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
      unified.push_back(text[at]);
    }
    return std::string(text::trim_white_space(unified));
  }
  return std::string(text::trim_white_space(text));
}

bool is_superseded_agents_template(std::string_view text) {
  const std::string normalized = normalize_guidance_text(text);
  // An empty normalised text counts as superseded, so a blank file is always replaceable.
  if (normalized.empty()) return true;
  for (const auto& earlier : superseded_agents_templates()) {
    if (normalized == normalize_guidance_text(earlier)) return true;
  }
  return false;
}

bool agents_md_is_replaceable(const fs::path& agents_md) {
  // A missing file is replaceable; a file that exists but cannot be read as UTF-8 is not.
  if (!metadata_readable(agents_md)) return true;
  auto text = note_file::read_regular_utf8_file(agents_md);
  if (!text) return false;
  return replaceable_text(*text);
}

GuidanceStatus vault_ai_guidance_state(const fs::path& vault) {
  const fs::path agents_md = vault / kAgentsMdName;
  GuidanceStatus status;
  if (!metadata_readable(agents_md)) {
    status.agents_state = AgentsGuidanceState::missing;
  } else if (auto text = note_file::read_regular_utf8_file(agents_md); !text) {
    status.agents_state = AgentsGuidanceState::custom;
  } else if (normalize_guidance_text(*text) == normalize_guidance_text(agents_md_template())) {
    status.agents_state = AgentsGuidanceState::managed;
  } else {
    // Without a closed frontmatter block the whole text is checked for blankness. Any replaceable
    // text, such as a superseded template, is classed as broken rather than custom.
    const auto rest = text_after_frontmatter(*text);
    const bool blank_after_block = is_blank(rest ? *rest : std::string_view(*text));
    status.agents_state =
        blank_after_block || replaceable_text(*text) ? AgentsGuidanceState::broken : AgentsGuidanceState::custom;
  }
  status.can_restore = status.agents_state == AgentsGuidanceState::missing ||
                       status.agents_state == AgentsGuidanceState::broken;
  return status;
}

Result<bool> write_agents_md_template(const fs::path& vault) {
  const fs::path target = vault / kAgentsMdName;
  if (leads_out_of_vault(vault, target)) return false;
  // Existence is recorded before the replaceability check, so a missing file is later created and
  // never replaced.
  const bool existed = metadata_readable(target);
  if (!agents_md_is_replaceable(target)) return false;
  auto written = write_guidance_file(target, agents_md_template(), existed);
  if (!written) return fail("Failed to write " + target.string() + ": " + written.error().message());
  // A name taken meanwhile gives false, the same as a file that is not replaceable.
  return *written == GuidanceWrite::written;
}

Result<ConfigAgentsMigration> migrate_config_agents_md(const fs::path& root, const fs::path& legacy) {
  ConfigAgentsMigration outcome;
  const fs::path vault = root.parent_path();
  // A legacy file that is missing, unreadable or outside the vault is left alone, and both flags
  // stay false.
  if (!metadata_readable(legacy) || leads_out_of_vault(vault, legacy)) return outcome;
  auto text = note_file::read_regular_utf8_file(legacy);
  if (!text) return outcome;
  // An empty legacy file writes nothing but is still deleted below.
  if (!text->empty()) {
    if (leads_out_of_vault(vault, root)) return outcome;
    const bool existed = metadata_readable(root);
    if (!agents_md_is_replaceable(root)) return outcome;
    auto written = write_guidance_file(root, *text, existed);
    if (!written) return fail("Failed to write AGENTS.md: " + written.error().message());
    // A file that appeared at the root meanwhile is someone's: the legacy
    // text then stays where it is.
    if (*written == GuidanceWrite::taken) return outcome;
    outcome.migrated = true;
  }
  // The legacy file is deleted only after its text reached the root file, or when it was empty.
  if (auto removed = remove_file(legacy); removed) {
    return fail("Failed to remove config/agents.md: " + removed.message());
  }
  outcome.removed = true;
  return outcome;
}

Result<bool> remove_empty_config_dir(const fs::path& vault) {
  const fs::path config = vault / kLegacyConfigFolderName;
  std::error_code error;
  // is_directory follows links, so the is_symlink check below is what keeps a linked folder.
  if (!fs::is_directory(config, error)) return false;
  // A link standing for the folder is the user's own arrangement: it stays,
  // and what it leads to is not even listed.
  if (fs::is_symlink(config, error)) return false;
  fs::directory_iterator entries(config, error);
  if (error) return fail("Failed to inspect " + config.string() + ": " + error.message());
  if (entries != fs::directory_iterator()) return false;
  // The folder is removed only after listing found no entries.
  fs::remove(config, error);
  if (error) return fail("Failed to remove " + config.string() + ": " + error.message());
  return true;
}

Result<bool> write_welcome_note(const fs::path& vault) {
  const fs::path target = vault / kWelcomeNoteName;
  struct stat info {};
  // lstat does not follow links, so even a dangling link at this name stops the write.
  if (::lstat(target.c_str(), &info) == 0) return false;
  auto written = write_guidance_file(target, welcome_note_text(), false);
  if (!written) return fail("Failed to write " + target.string() + ": " + written.error().message());
  return *written == GuidanceWrite::written;
}

}  // namespace brelto::vault_lifecycle
