#include "shell/app_commands.hpp"

#include "commands/page_commands.hpp"
#include "shell/second_instance.hpp"

namespace brelto::shell {

namespace {

// The commands whose whole body is the dispatcher's own.
void register_inline_commands(dispatch::CommandRegistry& registry) {
  // The page tells a macOS-only surface that it opened or closed; nothing
  // to do elsewhere, but the argument is still checked.
  registry.add("set_macos_dismissable_escape_surface_open", {"open"}, [](bool) {});
}

dispatch::CommandRegistry build_registry() {
  dispatch::CommandRegistry registry;
  register_inline_commands(registry);
  commands::register_page_commands(registry);
  register_markdown_launch_commands(registry);
  return registry;
}

}  // namespace

const dispatch::CommandRegistry& app_commands() {
  static const dispatch::CommandRegistry registry = build_registry();
  return registry;
}

}  // namespace brelto::shell
