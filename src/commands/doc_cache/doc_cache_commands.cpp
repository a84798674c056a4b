/*
 * Serves the page's per-vault document cache. Both commands refuse a NUL in either path and treat
 * a missing vaultPath as nothing to do. They then turn the document path into its canonical form
 * through document_key, which first checks the vault and the path inside it. The store or the
 * lookup receives the vault path as sent, the canonical key, and the document, schema key and
 * parser version as stamps.
 */
#include "commands/doc_cache/doc_cache_commands.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "dispatch/command_registry.hpp"
#include "doc_cache/doc_cache_store.hpp"
#include "vault_boundary/active_vault.hpp"
#include "vault_boundary/path_checks.hpp"
#include "vault_boundary/path_rules.hpp"

namespace brelto::commands {

namespace fs = std::filesystem;

namespace {

// The entry key of an existing document inside the vault: its canonical
// path, so a relative and an absolute spelling share one entry.
Result<fs::path> document_key(const std::string& vault_path, const std::string& path) {
  // Fails unless the text names the active vault or a known one.
  auto vault = vault_boundary::resolve_active_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto checked = vault_boundary::resolve_path_in_active_vault(*vault, path, false);
  if (!checked) return fail(std::move(checked).error());
  std::error_code ec;
  // The error-code form turns a failure into a result instead of an exception. Because canonical
  // also resolves links, a link and its target share one entry.
  fs::path canonical = fs::canonical(fs::path(*checked), ec);
  // Gone since the check a moment ago.
  if (ec) return fail(std::string(vault_boundary::kFileDoesNotExist));
  return canonical;
}

}  // namespace

Result<bool> store_cached_doc_in_vault(const std::optional<std::string>& vault_path, const std::string& path,
                                       const std::string& document, const std::string& schema_key,
                                       std::uint32_t parser_version, std::string json) {
  // Both texts are checked for NUL before the missing-vault shortcut, so a NUL path is refused
  // even when no vaultPath came.
  if (auto clean = vault_boundary::refuse_nul_paths({vault_path, path}); !clean) return fail(std::move(clean).error());
  // Without a vault the answer is false, not an error, and the path is never resolved.
  if (!vault_path) return false;
  auto key = document_key(*vault_path, path);
  if (!key) return fail(std::move(key).error());
  return doc_cache::store_cached_doc_entry(fs::path(*vault_path), *key, document, schema_key, parser_version,
                                           std::move(json));
}

Result<std::optional<std::string>> fetch_cached_doc_in_vault(const std::optional<std::string>& vault_path,
                                                             const std::string& path, const std::string& document,
                                                             const std::string& schema_key,
                                                             std::uint32_t parser_version) {
  if (auto clean = vault_boundary::refuse_nul_paths({vault_path, path}); !clean) return fail(std::move(clean).error());
  // Without a vault the answer is a miss, and the path is never resolved.
  if (!vault_path) return std::optional<std::string>{};
  auto key = document_key(*vault_path, path);
  if (!key) return fail(std::move(key).error());
  // A stamp that differs from the stored one counts as a miss.
  return doc_cache::lookup_cached_doc(fs::path(*vault_path), *key, document, schema_key, parser_version);
}

void register_doc_cache_commands(dispatch::CommandRegistry& registry) {
  // Arguments are read in this order; a missing or mistyped one (a
  // `parserVersion` outside u32 included) is the framework's argument error.
  registry.add("store_cached_doc", {"path", "vaultPath", "document", "schemaKey", "parserVersion", "json"},
               [](std::string path, std::optional<std::string> vault_path, std::string document,
                  std::string schema_key, std::uint32_t parser_version, std::string json) {
                 return store_cached_doc_in_vault(vault_path, path, document, schema_key, parser_version,
                                                  std::move(json));
               });
  registry.add("fetch_cached_doc", {"path", "vaultPath", "document", "schemaKey", "parserVersion"},
               [](std::string path, std::optional<std::string> vault_path, std::string document,
                  std::string schema_key, std::uint32_t parser_version) {
                 return fetch_cached_doc_in_vault(vault_path, path, document, schema_key, parser_version);
               });
}

}  // namespace brelto::commands
