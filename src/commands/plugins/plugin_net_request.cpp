/*
 * Registers plugin_net_request. A plugin's request is validated first, and only the checked form
 * is sent under the plugin's id. An error from either step becomes the reply's failure text.
 */
#include <string>

#include "commands/plugins/plugin_registry_commands.hpp"
#include "json/record.hpp"
#include "plugins/net/plugin_net_check.hpp"
#include "plugins/net/plugin_net_send.hpp"

namespace brelto::commands {

void register_plugin_net_request_command(dispatch::CommandRegistry& registry) {
  registry.add("plugin_net_request", {"pluginId", "request"},
               [](std::string plugin_id, plugins::PluginNetRequest request) -> Result<plugins::PluginNetResponse> {
                 auto checked = plugins::validate_plugin_net_request(request);
                 if (!checked) return fail(checked.error().text());
                 // The checked request is sent, not the one received, so whatever validation
                 // produced is what goes out.
                 auto answer = plugins::send_plugin_net_request(plugin_id, *checked);
                 if (!answer) return fail(answer.error().text());
                 return std::move(*answer);
               });
}

}  // namespace brelto::commands
