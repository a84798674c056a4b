/*
 * Reads and writes the vault list file. Reading parses the file at the config read path,
 * normalises every path, reduces colours, puts a per-vault window's own vault in as active, then
 * strips verbatim prefixes. Writing composes the new text inside update_file_durably under the
 * cross-process lock. The stored file is read there, so an unreadable one stops the write and a
 * per-vault window carries the stored active vault over.
 */
#include "vault_lifecycle/vault_list.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app_config/resolve.hpp"
#include "base/text.hpp"
#include "json/record.hpp"
#include "paths/path_forms.hpp"
#include "platform/durable_file.hpp"
#include "settings/workspace_colors.hpp"
#include "text/utf8.hpp"
#include "vault_lifecycle/vault_instance.hpp"

namespace brelto::vault_lifecycle {
namespace {

void reduce_colors(VaultList& list) {
  for (auto& entry : list.vaults) {
    if (entry.color) entry.color = settings::trimmed_ascii_lowercase(*entry.color);
  }
}

}  // namespace

Result<VaultList> parse_vault_list_file(const std::filesystem::path& path) {
  struct stat st {};
  // Any stat failure, absence or otherwise, reads as an empty list rather than an error. Read,
  // UTF-8 and parse failures each get their own message.
  if (::stat(path.c_str(), &st) != 0) return VaultList{};
  auto text = platform::read_file(path);
  if (!text) return fail("Failed to read vault list: " + text.error());
  if (!is_valid_utf8(*text)) return fail("Failed to read vault list: the file is not valid UTF-8");
  auto list = json::read<VaultList>(*text);
  if (!list) return fail("Failed to parse vault list: " + list.error());
  return list;
}

VaultList strip_vault_list_prefixes(VaultList list) {
  for (auto& entry : list.vaults) entry.path = paths::strip_verbatim_prefix(entry.path);
  if (list.active_vault) list.active_vault = paths::strip_verbatim_prefix(*list.active_vault);
  if (list.default_workspace_path) list.default_workspace_path = paths::strip_verbatim_prefix(*list.default_workspace_path);
  for (auto& hidden : list.hidden_defaults) hidden = paths::strip_verbatim_prefix(hidden);
  return list;
}

std::string vault_list_file_text(const VaultList& list) { return json::write_pretty(list); }

Result<VaultList> read_vault_list() {
  auto instance = vault_instance_launch_args();
  return read_vault_list(instance ? std::optional<std::string>(instance->vault_path) : std::nullopt);
}

Result<VaultList> read_vault_list(const std::optional<std::string>& instance_vault) {
  auto path = app_config::resolve_app_config_read_paths(kVaultListFileName);
  if (!path) return fail(path.error());
  auto list = parse_vault_list_file(*path);
  if (!list) return list;
  for (auto& entry : list->vaults) entry.path = paths::normalize_user_path(entry.path);
  if (list->active_vault) list->active_vault = paths::normalize_user_path(*list->active_vault);
  if (list->default_workspace_path) list->default_workspace_path = paths::normalize_user_path(*list->default_workspace_path);
  for (auto& hidden : list->hidden_defaults) hidden = paths::normalize_user_path(hidden);
  reduce_colors(*list);
  // The window's own vault is active whatever the file says; it is not
  // expanded, only stripped of a verbatim prefix below.
  if (instance_vault) list->active_vault = text::utf8_lossy_per_byte(*instance_vault);
  return strip_vault_list_prefixes(std::move(*list));
}

Status write_vault_list(VaultList list) {
  // Whether this process was started for one vault decides the per-window rule.
  return write_vault_list(std::move(list), vault_instance_launch_args().has_value());
}

Status write_vault_list(VaultList list, bool per_vault_window) {
  auto write_path = app_config::resolve_app_config_file(kVaultListFileName);
  if (!write_path) return fail(write_path.error());
  // Missing config folders are created first; a write path without a parent folder skips this.
  if (write_path->has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(write_path->parent_path(), error);
    if (error) return fail("Failed to create config directory: " + error.message());
  }
  // The stored list is read under the lock that every brelto process shares
  // and kept until the rename: a file that does not read or parse is
  // reported and left alone, and a per-vault window keeps the active vault
  // that is stored at the moment it writes, never an older one.
  std::optional<std::string> refused;
  // Runs inside update_file_durably while the lock is held. A failure here aborts the write and
  // leaves `refused` set, so the stored file's own error is returned unwrapped.
  auto compose = [&]() -> Result<std::string> {
    auto read_path = app_config::resolve_app_config_read_paths(kVaultListFileName);
    if (!read_path) {
      refused = read_path.error();
      return fail(*refused);
    }
    auto stored = parse_vault_list_file(*read_path);
    if (!stored) {
      refused = stored.error();
      return fail(*refused);
    }
    // The stored value is taken raw from the file, so it passes through unchanged apart from the
    // prefix strip. With no stored file it becomes none.
    if (per_vault_window) list.active_vault = stored->active_vault;
    list = strip_vault_list_prefixes(std::move(list));
    reduce_colors(list);
    return vault_list_file_text(list);
  };
  if (auto written = platform::update_file_durably(*write_path, compose, {.cross_process_lock = true}); !written) {
    // A compose refusal wins over the generic write message.
    if (refused) return fail(*refused);
    return fail("Failed to write vault list: " + written.error());
  }
  return {};
}

}  // namespace brelto::vault_lifecycle
