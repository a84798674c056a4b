#include "commands/vault/scan_cmds/search_command.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/vault/scan_cmds/hide_gitignored_flag.hpp"
#include "dispatch/command_registry.hpp"
#include "search/search_filter_record.hpp"
#include "search/search_records.hpp"
#include "search/search_vault_notes.hpp"
#include "vault_boundary/active_vault.hpp"

namespace brelto::commands {

namespace {

search::SearchResponse run_search(std::string vault_path, std::string query, std::uint64_t limit,
                                  bool exclude_frontmatter, search::SearchFilter filter) {
  search::SearchRequest request;
  request.mode = std::string(search::kKeywordMode);
  request.hide_gitignored = hide_gitignored_flag();
  request.filter = std::move(filter);
  request.vault_path = std::move(vault_path);
  request.query = std::move(query);
  request.limit = limit;
  request.exclude_frontmatter = exclude_frontmatter;
  return search::search_vault_notes(request);
}

}  // namespace

void register_search_commands(dispatch::CommandRegistry& registry) {
  // The arguments are read in this order and the first bad one is the
  // error; a negative or fractional `limit` is refused by the dispatcher.
  // The command table runs the body on the blocking pool, whose guard
  // answers a search that throws with "Search task failed: {}".
  registry.add("search_vault", {"vaultPath", "query", "limit", "excludeFrontmatter", "filter"},
               [](std::string vault_path, std::string query, std::optional<std::uint64_t> limit,
                  std::optional<bool> exclude_frontmatter,
                  std::optional<search::SearchFilter> filter) -> Result<search::SearchResponse> {
                 // Only a registered vault is walked, searched and indexed.
                 auto vault = vault_boundary::resolve_registered_vault(vault_path);
                 if (!vault) return fail(std::move(vault).error());
                 return run_search(vault->root.native(), std::move(query), limit.value_or(search::kDefaultSearchLimit),
                                   exclude_frontmatter.value_or(false),
                                   std::move(filter).value_or(search::SearchFilter{}));
               });
}

}  // namespace brelto::commands
