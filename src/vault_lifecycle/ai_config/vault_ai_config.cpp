/*
 * Reads and writes a vault's agent permission mode in its ai.json. Reading goes through
 * read_config_text, then the JSON record, then parse_agent_permission_mode, so every failure along
 * the way ends as no mode. Writing normalises the mode first. No mode removes the file. A mode is
 * written in four steps: a text file that does not parse as the record is renamed aside, the
 * folder is made, and replace_file swaps in the new text. The backup must come before the
 * replacement, since the replacement overwrites whatever was there.
 */
#include "vault_lifecycle/ai_config/vault_ai_config.hpp"

#include <chrono>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "json/record.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::vault_lifecycle {

namespace fs = std::filesystem;

namespace {

// The file's text when it is there and reads as UTF-8; none otherwise.
std::optional<std::string> read_config_text(const fs::path& file) {
  ReadOptions options;
  options.non_blocking = true;
  options.regular_only = true;
  auto bytes = read_file(file, options);
  // A failed read and bytes that are not UTF-8 both give none, so callers cannot tell them apart.
  if (!bytes || !text::is_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// Whole seconds since the epoch by the system clock; a clock set before the epoch is clamped to 0
// so the unsigned conversion cannot wrap, e.g. -5 gives 0.
std::uint64_t ai_config_backup_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// A damaged file is renamed aside before it is replaced, so nothing the
// user wrote by hand is lost.
Status back_up_damaged_config(const fs::path& file) {
  auto text = read_config_text(file);
  // Only text that is present, is UTF-8 and fails to parse as AiConfigFile is backed up; a missing
  // or unreadable file and a valid config both return success with nothing renamed.
  if (!text || json::read<AiConfigFile>(*text)) return {};
  // The backup name carries the current second, e.g. ai.json.bak-1700000000, beside the original.
  const fs::path backup = file.parent_path() / ("ai.json.bak-" + std::to_string(ai_config_backup_seconds()));
  // rename_file answers an error code that is set on failure, hence the truthy test.
  if (auto renamed = rename_file(file, backup); renamed) {
    return fail("Failed to back up " + file.string() + ": " + renamed.message());
  }
  return {};
}

}  // namespace

std::optional<std::string> parse_agent_permission_mode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Trimming and ASCII lower-casing turn " Power_User " into "power_user"; this normalised form is
  // what gets returned and stored.
  std::string mode = ascii_lowercase(text::trim_white_space(*text));
  if (mode == "safe" || mode == "power_user") return mode;
  return std::nullopt;
}

fs::path vault_ai_config_path(const fs::path& vault) { return vault / kVaultAppFolderName / kAiConfigFileName; }

std::optional<std::string> read_vault_ai_config(const fs::path& vault) {
  auto text = read_config_text(vault_ai_config_path(vault));
  if (!text) return std::nullopt;
  auto file = json::read<AiConfigFile>(*text);
  if (!file) return std::nullopt;
  // A parsed file without the key, or with an unknown mode, still gives none.
  return parse_agent_permission_mode(file->ai_agent_permission_mode);
}

std::string encode_ai_config_file(const AiConfigFile& file) { return json::write_pretty(file); }

Result<std::optional<std::string>> write_vault_ai_config(const fs::path& vault, const std::optional<std::string>& mode) {
  std::optional<std::string> normalized;
  if (mode) {
    normalized = parse_agent_permission_mode(mode);
    // The message quotes the caller's text as given, not the trimmed form.
    if (!normalized) return fail("Unsupported permission mode: " + *mode);
  }
  const fs::path file = vault_ai_config_path(vault);
  if (!normalized) {
    // A file already gone counts as success, so clearing a mode twice is not an error.
    if (auto removed = remove_file(file); removed && removed != std::errc::no_such_file_or_directory) {
      return fail("Failed to remove " + file.string() + ": " + removed.message());
    }
    return std::optional<std::string>{};
  }

  // The backup runs before the folder is created; when the folder is missing, the read finds
  // nothing and no backup is made.
  if (auto kept = back_up_damaged_config(file); !kept) return tl::unexpected(kept.error());
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return fail("Failed to create " + file.parent_path().string() + ": " + error.message());

  // Version 1 with the normalised mode, so a later read returns exactly the stored form.
  const std::string text = encode_ai_config_file(AiConfigFile{1, normalized});
  if (auto written = replace_file(file, text); !written) {
    const FileError& failure = written.error();
    // The temp file's own steps name the temp file; a target that cannot
    // be replaced (a folder there, a failed rename) names `ai.json`. The
    // ground has removed the temp file either way.
    switch (failure.step) {
      case FileStep::Open:
      case FileStep::Write:
      case FileStep::Sync:
      case FileStep::BeforeRename:
        return fail("Failed to write " + failure.file.string() + ": " + failure.code.message());
      case FileStep::Target:
      case FileStep::Rename:
      case FileStep::SyncFolder: break;
    }
    return fail("Failed to replace " + file.string() + ": " + failure.code.message());
  }
  // Success answers the mode now stored, in its normalised form.
  return normalized;
}

}  // namespace brelto::vault_lifecycle
