/*
 * Registers the four frontmatter commands with the command table, each a thin lambda that hands
 * its decoded arguments on to the service or title-sync functions.
 */
#include "commands/vault/frontmatter/frontmatter_commands.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "commands/vault/frontmatter/frontmatter_service.hpp"
#include "commands/vault/frontmatter/title_sync.hpp"
#include "dispatch/command_registry.hpp"
#include "frontmatter/value_codec.hpp"

namespace brelto::commands {

// Each name list gives the page's argument names in the same order as the lambda's parameters, and
// every command takes an optional "vaultPath" last.
void register_frontmatter_commands(dispatch::CommandRegistry& registry) {
  registry.add("update_frontmatter", {"path", "key", "value", "vaultPath"},
               [](std::string path, std::string key, brelto::frontmatter::FrontmatterValue value,
                  std::optional<std::string> vault_path) {
                 // The value arrives already typed as a FrontmatterValue, so the service never
                 // handles the page's raw argument.
                 return update_frontmatter_value(std::move(path), std::move(key), std::move(value),
                                                 std::move(vault_path));
               });
  registry.add("delete_frontmatter_property", {"path", "key", "vaultPath"},
               [](std::string path, std::string key, std::optional<std::string> vault_path) {
                 return delete_frontmatter_property(std::move(path), std::move(key), std::move(vault_path));
               });
  // The reply is the count of archived notes, which is the full number of paths when the call
  // succeeds.
  registry.add("batch_archive_notes", {"paths", "vaultPath"},
               [](std::vector<std::string> paths, std::optional<std::string> vault_path) {
                 return batch_archive_notes(std::move(paths), std::move(vault_path));
               });
  registry.add("sync_note_title", {"path", "vaultPath"},
               [](std::string path, std::optional<std::string> vault_path) {
                 return sync_note_title(std::move(path), std::move(vault_path));
               });
}

}  // namespace brelto::commands
