/*
 * Reads the vault list once and passes its trimmed active vault path to the bridge-start hook. A
 * read failure, a missing path and a blank path all end in a log line with no start; a failed
 * start is logged as a warning.
 */
#include "shell/desktop_runtime/ws_bridge_startup.hpp"

#include <optional>

#include "log/log.hpp"
#include "text/unicode.hpp"
#include "vault_lifecycle/vault_list.hpp"

namespace brelto::shell {

namespace {
constexpr std::string_view kTarget = "brelto_lib::desktop_runtime";
}  // namespace

// An empty function, so the `if (!start)` check below ends the thread silently.
WsBridgeStart ws_bridge_start_hook() { return {}; }

void start_ws_bridge_at_startup(platform::AppHandle& app, const WsBridgeStart& start) {
  std::optional<std::string> vault;
  auto list = vault_lifecycle::read_vault_list();
  if (!list) {
    log::warn(kTarget, "Failed to load active vault for ws-bridge startup: {}", list.error());
  } else if (list->active_vault) {
    // Trimmed only; the path is not normalised again.
    std::string_view trimmed = text::trim_white_space(*list->active_vault);
    // A path made only of white space counts as no active vault.
    if (!trimmed.empty()) vault = std::string(trimmed);
  }
  if (!vault) {
    log::info(kTarget, "ws-bridge not started: no active vault selected");
    return;
  }
  // Reached only with a vault path; an empty hook does nothing and logs nothing.
  if (!start) return;
  auto started = start(app, *vault);
  if (!started) log::warn(kTarget, "Failed to start ws-bridge: {}", started.error());
}

}  // namespace brelto::shell
