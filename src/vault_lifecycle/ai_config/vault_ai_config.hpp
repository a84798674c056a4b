#pragma once
// Which permission mode coding agents get in a vault ("safe" or
// "power_user"), kept in the vault's own `.brelto/ai.json` so that it
// travels with the vault. Read afresh on every call, never held.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.hpp"
#include "json/record_fields.hpp"

namespace brelto::vault_lifecycle {

inline constexpr std::string_view kVaultAppFolderName = ".brelto";
inline constexpr std::string_view kAiConfigFileName = "ai.json";

// The stored file.
struct AiConfigFile {
  std::optional<std::uint32_t> version;
  std::optional<std::string> ai_agent_permission_mode;
};

// The reply of the two commands: the key is always there, null without a
// stored mode.
struct VaultAiConfig {
  std::optional<std::string> ai_agent_permission_mode;
};

// White space trimmed at both ends and A-Z lower-cased; a mode only when
// that gives "safe" or "power_user".
std::optional<std::string> parse_agent_permission_mode(const std::optional<std::string>& text);

std::filesystem::path vault_ai_config_path(const std::filesystem::path& vault);

// The stored mode; every problem with the file (missing, unreadable, not
// UTF-8, malformed, no mode) reads as none.
std::optional<std::string> read_vault_ai_config(const std::filesystem::path& vault);

// Stores the normalised `mode`, or removes the file for none; answers what
// is stored now. A file that is text but no config is first kept as
// `ai.json.bak-<seconds>`. The file is replaced whole, never torn. Errors:
// "Unsupported permission mode: {}", "Failed to remove {}: {}", "Failed to
// back up {}: {}", "Failed to create {}: {}", "Failed to write {}: {}" (the
// temp file the replacement wrote, or `ai.json` where it failed before
// one), "Failed to replace {}: {}".
Result<std::optional<std::string>> write_vault_ai_config(const std::filesystem::path& vault,
                                                         const std::optional<std::string>& mode);
inline Result<std::optional<std::string>> set_vault_ai_permission_mode(const std::filesystem::path& vault,
                                                                       const std::optional<std::string>& mode) {
  return write_vault_ai_config(vault, mode);
}

// The file's text: pretty-printed with two spaces, no line end at its end.
std::string encode_ai_config_file(const AiConfigFile& file);

}  // namespace brelto::vault_lifecycle

template <>
struct brelto::json::Record<brelto::vault_lifecycle::AiConfigFile> {
  using R = brelto::vault_lifecycle::AiConfigFile;
  static constexpr std::string_view name = "AiConfigFile";
  static constexpr auto fields = std::tuple{
      field("version", &R::version).defaulted(),
      field("ai_agent_permission_mode", &R::ai_agent_permission_mode).defaulted(),
  };
};

template <>
struct brelto::json::Record<brelto::vault_lifecycle::VaultAiConfig> {
  using R = brelto::vault_lifecycle::VaultAiConfig;
  static constexpr std::string_view name = "VaultAiConfig";
  static constexpr auto fields = std::tuple{field("ai_agent_permission_mode", &R::ai_agent_permission_mode)};
};
