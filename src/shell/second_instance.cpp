/*
 * Handles a second launch: its deep link first, then its Markdown files, which are queued before
 * the page is ready and sent as an event after. When there are no files, window `main` is brought
 * forward. The page's `take_markdown_launch` marks it ready and turns the queue into launch
 * targets.
 */
#include "shell/second_instance.hpp"

#include <optional>

#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "platform/deep_link.hpp"
#include "shell/app_state.hpp"
#include "shell/markdown_launch.hpp"
#include "shell/markdown_launch_target.hpp"
#include "vault_boundary/active_vault.hpp"

namespace brelto::shell {

namespace {

// Serialised as {"paths": [...]} for the "markdown-open-request" event.
struct MarkdownOpenRequest {
  std::vector<std::string> paths;
};

}  // namespace

}  // namespace brelto::shell

namespace brelto::json {
template <>
struct Record<shell::MarkdownOpenRequest> {
  using T = shell::MarkdownOpenRequest;
  static constexpr std::string_view name = "MarkdownOpenRequest";
  static constexpr auto fields = std::tuple{field("paths", &T::paths)};
};
}  // namespace brelto::json

namespace brelto::shell {

void handle_second_instance(platform::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
  // The deep link goes first; the rest runs whatever it found.
  (void)platform::handle_deep_link_args(app, args);

  std::vector<std::string> markdown = markdown_paths_from_args(args, std::filesystem::path(cwd));
  if (markdown.empty()) {
    // A launch with no Markdown files only brings the existing main window forward; each step's
    // failure is ignored.
    if (auto main = app.window("main")) {
      (void)main->unminimize();
      (void)main->show();
      (void)main->set_focus();
    }
    return;
  }
  {
    // A poisoned lock is still used: the queue is plain data.
    auto pending = app.state<PendingMarkdownLaunch>().lock();
    // page_ready is set under the same lock by take_markdown_launch, so each path is either queued
    // before the take and returned by it, or sent as an event afterwards.
    if (!pending->page_ready) {
      for (auto& path : markdown) queue_markdown_launch(pending->paths, std::move(path));
      return;
    }
  }
  // The emit happens after the lock is released, and a failure is only logged.
  if (auto sent = app.emit_all("markdown-open-request", json::write_compact(MarkdownOpenRequest{markdown})); !sent) {
    log::warn("brelto_lib", "Failed to emit the markdown open request: {}", sent.error());
  }
}

std::vector<MarkdownLaunchTarget> take_markdown_launch(platform::AppHandle& app) {
  std::vector<std::string> taken;
  {
    auto pending = app.state<PendingMarkdownLaunch>().lock();
    pending->page_ready = true;
    // The swap empties the queue, so a later take returns nothing unless new files were queued
    // since.
    taken.swap(pending->paths);
  }
  std::vector<MarkdownLaunchTarget> targets;
  if (!taken.empty()) {
    // Read afresh: any failure makes every file a document of its own.
    std::optional<std::string> vault_root;
    // A read error, or no active vault, leaves vault_root unset, so every file becomes external.
    if (auto active = vault_boundary::read_active_vault(); active && *active) {
      vault_root = (*active)->root.string();
    }
    for (const auto& path : taken) targets.push_back(markdown_launch_target(path, vault_root));
  }
  return targets;
}

void register_markdown_launch_commands(dispatch::CommandRegistry& registry) {
  // The command takes no arguments and replies with the target list.
  registry.add("take_markdown_launch", {}, [](const dispatch::CallContext& call) { return take_markdown_launch(call.app); });
}

}  // namespace brelto::shell
