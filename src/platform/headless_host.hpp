#pragma once
// The Linux stand-in for the web view and its framework. Window `main` and
// its web view are recorded state; the page's side of the command channel
// is a stream of JSON lines (see docs/channel.md): commands, URI-scheme
// requests and window events come in, replies and events go out.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value_fwd.hpp"
#include "platform/dialogs.hpp"
#include "platform/headless_tray.hpp"
#include "platform/headless_window.hpp"
#include "platform/host.hpp"
#include "platform/page_server.hpp"
#include "platform/runtime.hpp"

namespace brelto::platform {

// The exit waits for the reply of every command taken, as long as replies
// keep coming; once none has come for this long, the rest are answered with
// kUnansweredAtExit.
inline constexpr std::chrono::milliseconds kExitStallLimit{10'000};
inline constexpr std::string_view kUnansweredAtExit = "the application exited before the command was answered";
// The answer to a command or request that comes in while the exit is under way.
inline constexpr std::string_view kExiting = "the application is exiting";
// Error texts longer than this are cut (they may echo a page's argument).
inline constexpr std::size_t kMaxErrorTextBytes = 16 * 1024;

struct HeadlessOptions {
  // The monitors the window can be placed on and the window's scale factor.
  std::vector<Monitor> monitors;
  double scale_factor = 1.0;
  // Where output lines go (one JSON object each, without the line break).
  std::function<void(std::string_view)> output;
  Runtime::Options runtime;
  std::chrono::milliseconds exit_stall_limit = kExitStallLimit;
  // Test builds only: the font mirror templates, instead of the manifest's.
  std::optional<std::vector<std::string>> font_mirrors;
};

// The monitor set of a machine whose monitors are not configured: one full
// HD screen with a task bar at the bottom.
std::vector<Monitor> default_monitors();

class HeadlessApp final : public AppHandle, public DialogHost, public TrayHost {
 public:
  HeadlessApp(AppBuilder builder, AppContext context, KnownFolders paths, HeadlessOptions options);
  ~HeadlessApp() override;

  // Runs the event loop on the calling thread until the application exits;
  // returns the exit code.
  int run(RunEventHandler handler);

  // Feeds one input line (any thread); handled on the event loop.
  void submit_line(std::string line);
  // The input has ended: the application ends as when its last window closes.
  void end_of_input();
  // Reads lines from `fd` on a thread of its own until end of input.
  void start_reading(int fd);

  bool restart_requested() const { return restart_requested_; }
  // True when the exit answered commands with kUnansweredAtExit: their work
  // may still be running.
  bool gave_up_on_replies() const { return gave_up_on_replies_; }

  // AppHandle
  const StateRegistry& states() const override { return state_; }
  Runtime& runtime() override { return *runtime_; }
  const KnownFolders& paths() const override { return paths_; }
  const AppContext& context() const override { return context_; }
  AssetScope& asset_scope() override { return asset_scope_; }
  std::shared_ptr<Window> window(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) override;
  Status emit_all(std::string_view event, std::string_view payload_json) override;
  // A line {"channel":N,"message":…}.
  Status send_to_channel(std::uint64_t channel, std::string_view message_json) override;
  // Records the installer it would run as a line (platform/installer.hpp).
  Status install_update(const UpdateInstall& install) override;
  Status add_plugin(Plugin plugin) override;
  std::vector<std::string> plugin_names() const override;
  Status register_deep_link_schemes(const std::vector<std::string>& schemes) override;
  void exit(int code) override;
  void restart() override;

  // DialogHost: the dialog is a line out, its answer a line in.
  void show_open_file(OpenFileDialog dialog, OpenFileCallback done) override;
  void show_pick_folder(PickFolderDialog dialog, OpenFileCallback done) override;
  void show_open_files(OpenFilesDialog dialog, OpenFilesCallback done) override;
  void show_save_file(SaveFileDialog dialog, OpenFileCallback done) override;

  // TrayHost: icons are recorded; the channel plays clicks on them.
  std::shared_ptr<TrayIcon> tray_by_id(const std::string& id) override { return trays_.find(id); }
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconOptions icon_request) override;

  std::shared_ptr<HeadlessWindow> headless_window(std::string_view label);

 private:
  void handle_line(const std::string& line);
  void handle_command(const json::Value& message, const std::string& id);
  void handle_scheme(const json::Value& message, const std::string& id);
  PagePolicy page_policy() const;
  void handle_window_event(const json::Value& message, const std::string& id, bool has_id);
  void handle_query(const json::Value& message, const std::string& id);
  void handle_dialog_answer(const json::Value& message, const std::string& id);
  // A dialog waiting for the page's answer: one path, or (`several`) a list.
  struct OpenDialog {
    bool several = false;
    OpenFileCallback one;
    OpenFilesCallback many;
  };
  void handle_tray_event(const json::Value& message, const std::string& id, bool has_id);
  // Writes the dialog's line and keeps `dialog` for its answer, on the loop.
  void open_dialog(json::Value line, OpenDialog dialog);
  // Ends every open dialog without an answer.
  void drop_open_dialogs();
  void close_window(const std::string& label);
  void destroy_window(const std::string& label);
  void dispatch(const RunEvent& event);
  void write(std::string_view line);
  // A reply the page is owed from now on; settle() writes it, once.
  std::uint64_t owe(const std::string& id);
  void settle(std::uint64_t ticket, std::string_view line);
  void begin_exit(int code);
  void watch_exit(std::uint64_t settled_before);
  void finish_exit(int code);

  StateRegistry state_;
  std::vector<Plugin> plugins_;
  InvokeHandler invoke_;
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  SetupHook setup_;
  AppContext context_;
  AssetScope asset_scope_;
  HeadlessTrayArea trays_;
  KnownFolders paths_;
  HeadlessOptions options_;
  std::shared_ptr<const std::vector<Monitor>> monitors_;
  std::unique_ptr<Runtime> runtime_;
  RunEventHandler run_handler_;

  mutable std::mutex mutex_;  // guards windows_, plugins_, deep_link_schemes_
  std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows_;
  std::vector<std::string> deep_link_schemes_;

  // Lets the input thread outlive the application safely: it feeds lines
  // only while the application still exists.
  struct InputGate {
    std::mutex mutex;
    HeadlessApp* app = nullptr;
  };
  std::shared_ptr<InputGate> input_gate_ = std::make_shared<InputGate>();

  // Input that arrived before the application was ready; served, in order,
  // right after the ready line. Touched on the event loop only.
  bool ready_ = false;
  std::vector<std::string> early_lines_;

  // Guards the output and the replies owed with it, so the exit line can
  // answer what is still owed and nothing is written after it.
  std::mutex output_mutex_;
  std::map<std::uint64_t, std::string> owed_;  // ticket -> the id's text
  std::uint64_t next_ticket_ = 0;
  bool output_closed_ = false;
  std::atomic<std::uint64_t> settled_{0};

  // Open dialogs by their id, waiting for the page's answer. Touched on the
  // event loop only.
  std::map<std::uint64_t, OpenDialog> open_dialogs_;
  std::uint64_t next_dialog_id_ = 1;

  std::atomic<bool> exiting_{false};
  // The exit waits (touched on the event loop only) while replies are owed.
  std::optional<int> exit_waiting_;
  bool exit_finished_ = false;
  std::atomic<bool> gave_up_on_replies_{false};
  std::atomic<bool> restart_requested_{false};
};

}  // namespace brelto::platform
