#pragma once
// The page's document cache commands: store_cached_doc and fetch_cached_doc.
// The vault must be the active one or a known one, and the document an
// existing file inside it; the `vaultPath` text as sent picks the cache
// file, the document's canonical path is the key.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// True when stored and written; false without a `vaultPath` (nothing else
// is looked at) or for an entry too large to keep; else the error text.
Result<bool> store_cached_doc_in_vault(const std::optional<std::string>& vault_path, const std::string& path,
                                       const std::string& document, const std::string& schema_key,
                                       std::uint32_t parser_version, std::string json);

// The cached JSON text when the stamps match; none without a `vaultPath` or
// without a matching entry; else the error text.
Result<std::optional<std::string>> fetch_cached_doc_in_vault(const std::optional<std::string>& vault_path,
                                                             const std::string& path, const std::string& document,
                                                             const std::string& schema_key,
                                                             std::uint32_t parser_version);

void register_doc_cache_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
