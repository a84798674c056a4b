/*
 * Registers discard_staged_plugin, which removes an archive that was staged in the app cache and
 * then withdraws that path's approval as an install source.
 */
#include <string>

#include "commands/plugins/plugin_registry_commands.hpp"
#include "plugins/plugin_source_approvals.hpp"
#include "plugins/registry/plugin_registry.hpp"

namespace brelto::commands {

void register_discard_staged_plugin_command(dispatch::CommandRegistry& registry) {
  registry.add("discard_staged_plugin", {"path"}, [](const dispatch::CallContext& call, std::string path) -> Status {
    const auto& cache = call.app.paths().app_cache;
    // A missing or empty cache path fails before any file is touched, so the discard is never
    // handed an empty folder.
    if (!cache || cache->empty()) {
      return fail(std::string("brelto:plugin-registry:io: the app cache directory is unavailable: "
                              "no per-user cache folder is known"));
    }
    auto discarded = plugins::discard_staged_archive(*cache, path);
    if (!discarded) return fail(discarded.error().text());
    // The approval is withdrawn only after a successful discard; on failure the path stays
    // approved.
    plugins::withdraw_plugin_source(path);
    return {};
  });
}

}  // namespace brelto::commands
