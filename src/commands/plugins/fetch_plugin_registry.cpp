/*
 * Registers fetch_plugin_registry, which replies with the registry document's entries, or with the
 * fetch error's text as the failure.
 */
#include <vector>

#include "commands/plugins/plugin_registry_commands.hpp"
#include "json/record.hpp"
#include "plugins/registry/plugin_registry.hpp"

namespace brelto::commands {

void register_fetch_plugin_registry_command(dispatch::CommandRegistry& registry) {
  registry.add("fetch_plugin_registry", {}, []() -> Result<std::vector<plugins::RegistryEntry>> {
    auto entries = plugins::fetch_registry_document();
    if (!entries) return fail(entries.error().text());
    return std::move(*entries);
  });
}

}  // namespace brelto::commands
