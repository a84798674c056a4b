#include "shell/startup.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <optional>

#include "asset_scope/allow_vault_asset_scope.hpp"
#include "dispatch/invoke_handler.hpp"
#include "platform/headless_host.hpp"
#include "platform/process.hpp"
#include "platform/process_info.hpp"
#include "platform/test_knobs.hpp"
#include "plugins/plugin_scheme.hpp"
#include "plugins/plugins_watcher_state.hpp"
#include "shell/app_commands.hpp"
#include "shell/app_configuration.hpp"
#include "shell/app_state.hpp"
#include "shell/desktop_runtime/named_thread.hpp"
#include "shell/desktop_runtime/run_events.hpp"
#include "shell/desktop_runtime/ws_bridge_child.hpp"
#include "shell/markdown_launch.hpp"
#include "shell/setup.hpp"
#include "shell/window_state/main_window_frame_state.hpp"
#include "vault_lifecycle/vault_instance.hpp"
#include "vault_watcher/vault_watcher_state.hpp"

namespace brelto::shell {

namespace {

constexpr int kStartupFailureCode = 101;
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Builds the application context on a thread of its own with an 8 MiB
// stack and waits for it.
std::optional<platform::AppContext> build_context_on_big_stack() {
  struct Job {
    std::optional<platform::AppContext> context;
    std::string failure;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  int created = pthread_create(
      &thread, &attributes,
      [](void* raw) -> void* {
        auto* work = static_cast<Job*>(raw);
        try {
          work->context = generate_app_context();
        } catch (const std::exception& error) {
          work->failure = error.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(created) << std::endl;
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::cerr << "the generated application context failed during creation: " << job.failure << std::endl;
  }
  return job.context;
}

// The framework's default-behaviour plug-in: no shortcut or pointer event
// is suppressed; each new web view gets its browser accelerator keys and
// default context menus switched off.
platform::Plugin default_behaviour_plugin() {
  return {"prevent-default", [](platform::WebViewSettings& webview) {
            webview.browser_accelerator_keys = false;
            webview.default_context_menus = false;
          }};
}

}  // namespace

int run() {
  platform::ignore_sigpipe_process_wide();

  std::vector<std::string> args = platform::current_process_arguments();
  std::filesystem::path base = platform::current_folder().value_or(".");
  std::vector<std::string> markdown = markdown_paths_from_args(args, base);

  platform::AppBuilder builder;
  builder.manage(StartupTimingState{std::chrono::steady_clock::now(), {}})
      .manage(PendingMarkdownLaunch{std::move(markdown), false})
      .manage(asset_scope::AllowedAssetScopeRoots{})
      .manage(plugins::PluginsWatcherState{});

  builder.plugin({"notification", {}});
  // A process started for one vault runs beside any other copy; only an
  // ordinary launch is single-instance (forwarding a second launch to the
  // running process comes with the launch-forwarding service).
  if (!vault_lifecycle::vault_instance_launch_args()) builder.plugin({"single-instance", {}});
  builder.plugin({"deep-link", {}});

  builder.manage(WsBridgeChild{})
      .manage(window_state::MainWindowFrameState{})
      .manage(vault_watcher::VaultWatcherState{})
      .manage(AppUpdateState{});

  builder.plugin(default_behaviour_plugin());
  // The window menu guard plug-in is added here once it is built.

  builder.invoke_handler([](platform::AppHandle& app, platform::CommandCall& call) {
    return dispatch::invoke_handler(app_commands(), app, call);
  });
  builder.register_uri_scheme(std::string(plugins::kPluginScheme), plugins::serve_plugin_request);
  // The font scheme `vuvarerizi` is registered here once its handler is built.
  builder.setup(setup_hook);

  std::optional<platform::AppContext> context = build_context_on_big_stack();
  if (!context) return kStartupFailureCode;

  if (!builder.errors_.empty()) {
    std::cerr << "error while building the application: " << builder.errors_.front() << std::endl;
    return kStartupFailureCode;
  }

  platform::HeadlessOptions options;
  platform::apply_test_knobs(options);
  platform::HeadlessApp app(std::move(builder), std::move(*context), platform::resolve_known_folders(), options);
  app.start_reading(STDIN_FILENO);
  int code = app.run(run_event_handler);
  // The shell's own threads end before the application they use.
  join_named_threads();
  // So do the vault watchers' threads, which emit through it.
  {
    std::vector<vault_watcher::VaultWatcherEntry> watchers;
    watchers.swap(app.state<vault_watcher::VaultWatcherState>().lock()->entries);
  }
  if (app.restart_requested()) {
    // A restart runs this executable again with the same arguments.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
  }
  // Commands the exit gave up on may still be running; the process ends
  // now rather than wait for them past its exit line.
  if (app.gave_up_on_replies()) ::_exit(code);
  return code;
}

}  // namespace brelto::shell
