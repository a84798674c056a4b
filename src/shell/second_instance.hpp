#pragma once
// A second ordinary launch while the app runs: its deep link, its Markdown
// files (queued until the page first takes them, sent as
// "markdown-open-request" afterwards), or else window `main` brought
// forward; and the page's `take_markdown_launch`.

#include <string>
#include <vector>

#include "platform/host.hpp"
#include "shell/markdown_launch_target.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::shell {

void handle_second_instance(platform::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

// The reply of `take_markdown_launch`: every queued file's target, in
// order. The page is ready from then on.
std::vector<MarkdownLaunchTarget> take_markdown_launch(platform::AppHandle& app);

void register_markdown_launch_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::shell
