/*
 * Registers stage_plugin_update. It fetches the registry, stages the entry for the given id into
 * the app cache, and approves the staged path so that install_plugin will accept it. The reply
 * carries the staged path, id and version.
 */
#include <string>

#include "commands/plugins/plugin_registry_commands.hpp"
#include "json/record.hpp"
#include "plugins/plugin_source_approvals.hpp"
#include "plugins/registry/plugin_registry.hpp"

// The JSON shape of the reply: path, id and version under those same keys.
template <>
struct brelto::json::Record<brelto::plugins::StagedPlugin> {
  using R = brelto::plugins::StagedPlugin;
  static constexpr std::string_view name = "StagedPlugin";
  static constexpr auto fields = std::tuple{field("path", &R::path), field("id", &R::id), field("version", &R::version)};
};

namespace brelto::commands {

void register_stage_plugin_update_command(dispatch::CommandRegistry& registry) {
  registry.add("stage_plugin_update", {"id"},
               [](const dispatch::CallContext& call, std::string id) -> Result<plugins::StagedPlugin> {
                 const auto& cache = call.app.paths().app_cache;
                 // A missing or empty cache path fails before any registry fetch, so nothing is
                 // downloaded that could not be stored.
                 if (!cache || cache->empty()) {
                   return fail(std::string("brelto:plugin-registry:io: the app cache directory is unavailable: "
                                           "no per-user cache folder is known"));
                 }
                 // The registry is fetched on each call; nothing here keeps an earlier document.
                 auto entries = plugins::fetch_registry_document();
                 if (!entries) return fail(entries.error().text());
                 auto staged = plugins::stage_registry_plugin(*entries, *cache, id);
                 if (!staged) return fail(staged.error().text());
                 // What install_plugin may take next.
                 plugins::approve_plugin_source(staged->path);
                 return std::move(*staged);
               });
}

}  // namespace brelto::commands
