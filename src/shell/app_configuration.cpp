#include "shell/app_configuration.hpp"

#include "platform/paths.hpp"

#ifndef BRELTO_VERSION
#define BRELTO_VERSION "0.0.0"
#endif

namespace brelto::shell {

platform::AppContext generate_app_context() {
  platform::AppContext context;
  context.product_name = "brelto";
  context.identifier = std::string(platform::kAppIdentifier);
  context.version = BRELTO_VERSION;
  platform::WindowConfig main;
  main.label = "main";
  main.title = "brelto";
  main.width = 1280;
  main.height = 820;
  main.min_width = 480;
  main.min_height = 400;
  main.decorations = true;
  // Setup shows the window once its saved frame is applied.
  main.visible = false;
  context.windows.push_back(main);
  context.deep_link_schemes = {"brelto"};
  context.permissions = platform::build_permission_authority();
  context.global_api_scripts = platform::global_api_scripts();
  return context;
}

}  // namespace brelto::shell
