/*
 * Runs the application with no windows on screen and talks to a driving process in JSON lines. A
 * detached thread reads input lines and posts them to the event loop, where `handle_line` sends
 * each by kind to the handlers for commands, scheme requests, window events, queries, dialog
 * answers and tray events. Lines that come before setup has finished wait in `early_lines_` and
 * are served after the ready line. Answers that may come later are owed under a ticket and written
 * once by `settle`. Exiting closes dialogs and windows, waits while owed replies keep arriving,
 * answers the rest with an error, writes the exit line and closes output.
 */
#include "platform/headless_host.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/text.hpp"
#include "log/log.hpp"
#include "platform/deep_link.hpp"
#include "platform/input_line.hpp"
#include "platform/installer.hpp"
#include "platform/output_line.hpp"

namespace brelto::platform {

namespace {
using Json = json::Value;

// The allowed folders as plain texts, for the host query.
std::vector<std::string> asset_scope_texts(const AssetScope& scope) {
  std::vector<std::string> texts;
  for (const auto& folder : scope.allowed()) texts.push_back(folder.string());
  return texts;
}

// `{"id":<id>, ...the members of rest}`: the id goes in as the text it came as.
std::string with_id(std::string_view id, const Json& rest) {
  // Compact text with invalid UTF-8 replaced rather than thrown on. Example: id `7` and rest
  // `{"ok":null}` give members `{"ok":null}`, and the line becomes `{"id":7,"ok":null}` by
  // dropping the members' opening brace.
  const std::string members = rest.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string line = "{\"id\":";
  line.append(id);
  // An empty object dumps as `{}` (two bytes), which leaves only the id.
  if (members.size() <= 2) return line + "}";
  return line.append(",").append(std::string_view(members).substr(1));
}

// Error texts may echo what the page sent (a path, a command name); a long
// one is cut here, where every error reply passes.
std::string error_line(std::string_view id, std::string_view message) {
  return with_id(id, Json{{"error", cut_text(message, kMaxErrorTextBytes)}});
}

}  // namespace

// Used when the options name no monitor.
std::vector<Monitor> default_monitors() {
  return {Monitor{"headless-1", {0, 0}, {1920, 1040}, 1.0}};
}

HeadlessApp::HeadlessApp(AppBuilder builder, AppContext context, KnownFolders paths, HeadlessOptions options)
    : state_(std::move(builder.state_)),
      plugins_(std::move(builder.plugins_)),
      invoke_(std::move(builder.invoke_)),
      schemes_(std::move(builder.schemes_)),
      setup_(std::move(builder.setup_)),
      context_(std::move(context)),
      paths_(std::move(paths)),
      options_(std::move(options)) {
  // The shared list is built after the default is filled in, so windows never see an empty monitor
  // list.
  if (options_.monitors.empty()) options_.monitors = default_monitors();
  monitors_ = std::make_shared<const std::vector<Monitor>>(options_.monitors);
  // The gate lets the reader thread reach this app only while it exists; the destructor clears it.
  input_gate_->app = this;
  runtime_ = std::make_unique<Runtime>(options_.runtime);
  if (!options_.output) {
    // The default output ignores whether the write succeeded.
    options_.output = [](std::string_view line) { (void)write_line(STDOUT_FILENO, line); };
  }
}

HeadlessApp::~HeadlessApp() {
  {
    // Cleared under the gate's lock, which the reader holds while it calls in, so once this
    // returns no reader call can reach the half-destroyed app.
    std::lock_guard lock(input_gate_->mutex);
    input_gate_->app = nullptr;
  }
  runtime_->shutdown();
}

void HeadlessApp::write(std::string_view line) {
  std::lock_guard lock(output_mutex_);
  // Nothing is written after the exit line.
  if (!output_closed_) options_.output(line);
}

std::uint64_t HeadlessApp::owe(const std::string& id) {
  std::lock_guard lock(output_mutex_);
  // The ticket, not the id, keys the entry: two requests may carry the same id and still be
  // answered separately.
  owed_.emplace(next_ticket_, id);
  return next_ticket_++;
}

void HeadlessApp::settle(std::uint64_t ticket, std::string_view line) {
  bool none_left = false;
  {
    std::lock_guard lock(output_mutex_);
    auto it = owed_.find(ticket);
    // Already answered: a second reply, or one the exit gave up on.
    if (it == owed_.end()) return;
    owed_.erase(it);
    none_left = owed_.empty();
    // Counts answers so `watch_exit` can tell whether replies are still arriving.
    settled_.fetch_add(1);
    if (!output_closed_) options_.output(line);
  }
  // `settle` may run off the loop thread, so the exit check is posted; the loop looks again
  // because `finish_exit` may already have run.
  if (none_left && exiting_.load()) {
    runtime_->loop().post([this] {
      if (!exit_waiting_) return;
      bool empty = false;
      {
        std::lock_guard lock(output_mutex_);
        empty = owed_.empty();
      }
      if (empty) finish_exit(*exit_waiting_);
    });
  }
}

int HeadlessApp::run(RunEventHandler handler) {
  run_handler_ = std::move(handler);
  // The framework creates the configured windows, then their web views,
  // which every plug-in's web-view hook sees.
  for (const auto& config : context_.windows) {
    // Plug-in hooks run before the window is stored, so a query never sees a window without its
    // web-view settings.
    auto window = std::make_shared<HeadlessWindow>(config, options_.scale_factor, monitors_);
    for (const auto& plugin : plugins_) {
      if (plugin.on_webview_created) window->update_webview_settings(plugin.on_webview_created);
    }
    std::lock_guard lock(mutex_);
    windows_.emplace(config.label, std::move(window));
  }

  EventLoop& loop = runtime_->loop();
  loop.post([this] {
    if (setup_) {
      Status status = setup_(*this);
      if (!status) {
        // Setup failure goes to standard error and ends the loop with 101; no ready line is
        // written.
        std::string message = "error while running the application: " + status.error();
        ::write(STDERR_FILENO, (message + "\n").data(), message.size() + 1);
        runtime_->loop().quit(101);
        return;
      }
    }
    dispatch(run_event::Ready{});
    Json ready{{"ready", {{"version", context_.version}, {"windows", window_labels()}}}};
    write(ready.dump());
    // Set before the replay so replayed lines are served instead of queued again; `std::exchange`
    // empties the queue first.
    ready_ = true;
    for (auto& line : std::exchange(early_lines_, {})) handle_line(line);
  });
  int code = loop.run();
  return code;
}

void HeadlessApp::dispatch(const RunEvent& event) {
  if (run_handler_) run_handler_(*this, event);
}

void HeadlessApp::submit_line(std::string line) {
  // Posted, so every line is handled on the loop thread in the order it was read.
  runtime_->loop().post([this, line = std::move(line)] { handle_line(line); });
}

void HeadlessApp::end_of_input() {
  runtime_->loop().post([this] {
    // Whatever came in before the end is served first.
    if (!ready_) {
      // Queued behind the lines already waiting, so the exit comes only after they are served.
      early_lines_.push_back(R"({"quit":true})");
      return;
    }
    begin_exit(0);
  });
}

void HeadlessApp::start_reading(int fd) {
  // The gate is held by value, so it outlives the app; the thread is detached and ends at end of
  // input.
  std::thread([gate = input_gate_, fd] {
    auto feed = [&](std::string line) {
      std::lock_guard lock(gate->mutex);
      if (gate->app) gate->app->submit_line(std::move(line));
    };
    std::string pending;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // Zero is the end of input and a negative result other than EINTR a read error; both end the
      // loop.
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::string& line : take_input_lines(pending)) feed(std::move(line));
    }
    // A last line with no line end is still served.
    if (!pending.empty()) feed(std::move(pending));
    std::lock_guard lock(gate->mutex);
    if (gate->app) gate->app->end_of_input();
  }).detach();
}

void HeadlessApp::handle_line(const std::string& line) {
  if (!ready_) {
    early_lines_.push_back(line);
    return;
  }
  const InputLine input = read_input_line(line);
  const Json& message = input.message;
  switch (input.kind) {
    case InputKind::NotAnObject:
      write(error_line(input.id, "input line is not a JSON object"));
      return;
    case InputKind::TooDeep:
      write(error_line(input.id, "input line nests deeper than " + std::to_string(kMaxInputDepth) + " levels"));
      return;
    case InputKind::Command:
      return handle_command(message, input.id);
    case InputKind::Scheme:
      return handle_scheme(message, input.id);
    case InputKind::WindowEvent:
      return handle_window_event(message, input.id, input.has_id);
    case InputKind::Query:
      return handle_query(message, input.id);
    case InputKind::DialogAnswer:
      return handle_dialog_answer(message, input.id);
    case InputKind::TrayEvent:
      return handle_tray_event(message, input.id, input.has_id);
    case InputKind::Ping:
      // Echoes the ping's value whatever its type.
      write(Json{{"pong", message.at("ping")}}.dump());
      return;
    case InputKind::Quit:
      begin_exit(0);
      return;
    case InputKind::Unknown:
      break;
  }
  write(error_line(input.id, "unknown input line"));
}

void HeadlessApp::handle_command(const Json& message, const std::string& id) {
  // No new work is taken once the exit has begun.
  if (exiting_.load()) {
    write(error_line(id, kExiting));
    return;
  }
  CommandCall call = command_call_of(message);
  // Owed before permission is checked, so every path below, refusal included, answers through
  // `settle`. A command that `invoke_` takes but never answers stays owed until the exit gives up
  // on it.
  const std::uint64_t ticket = owe(id);
  call.reply = [this, ticket, id](Result<std::string> result) {
    // The reply is already JSON text; splice it in as it is.
    settle(ticket, result ? ok_reply_line(id, *result) : error_line(id, result.error()));
  };
  // Name and reply are copied before `call` is handed to `invoke_`, so both stay usable whatever
  // `invoke_` does with it.
  std::string name = call.name;
  auto reply = call.reply;
  // Every call comes from the app's own page; its web view shares the
  // window's label.
  const CommandCaller caller{call.window_label, call.window_label, true, {}};
  if (auto admitted = authorize(context_.permissions, name, caller); !admitted) {
    reply(fail(admitted.error()));
    return;
  }
  bool taken = invoke_ && invoke_(*this, call);
  if (!taken) reply(fail("Command " + name + " not found"));
}

namespace {

Json scheme_reply(const SchemeResponse& response) {
  Json headers = Json::object();
  for (auto& [key, value] : response.headers) headers[key] = value;
  // The body is sent as base64, so any bytes fit in a JSON line.
  return Json{{"status", response.status}, {"headers", headers}, {"body_base64", base64_encode(response.body)}};
}

}  // namespace

PagePolicy HeadlessApp::page_policy() const {
  return PagePolicy{context_.config.security.csp, context_.config.security.dangerous_disable_asset_csp_modification};
}

void HeadlessApp::handle_scheme(const Json& message, const std::string& id) {
  if (exiting_.load()) {
    write(error_line(id, kExiting));
    return;
  }
  std::string scheme = input_text(message, "scheme");
  auto read = scheme_request_of(message);
  if (!read) {
    write(error_line(id, read.error()));
    return;
  }
  SchemeRequest request = std::move(*read);
  // A registered handler answers first, even for the page's own scheme; its reply is owed and may
  // come later.
  for (auto& [name, handler] : schemes_) {
    if (name != scheme) continue;
    const std::uint64_t ticket = owe(id);
    handler(*this, std::move(request), [this, ticket, id](SchemeResponse response) {
      settle(ticket, with_id(id, scheme_reply(response)));
    });
    return;
  }
  if (scheme == kPageScheme) {
    // The page's own files, as the framework serves them under its scheme.
    write(with_id(id, scheme_reply(serve_page_request(context_.page_files, page_policy(), request.uri))));
    return;
  }
  write(error_line(id, "unknown URI scheme " + scheme));
}

void HeadlessApp::handle_window_event(const Json& message, const std::string& id, bool has_id) {
  std::string kind = input_text(message, "window_event");
  std::string label = input_text(message, "label", "main");
  auto window = headless_window(label);
  if (!window) {
    write(error_line(id, "no window labelled " + label));
    return;
  }
  // Owed while the event is handled: a close that ends the application
  // still answers before the exit line.
  std::optional<std::uint64_t> ticket;
  // Without an id the event is handled but not answered.
  if (has_id) ticket = owe(id);
  auto send = [&](WindowEventKind event_kind, bool focused = false) {
    dispatch(WindowEvent{label, event_kind, focused, nullptr});
  };
  if (kind == "moved") {
    window->change([&](HeadlessWindowState& s) {
      // A missing coordinate keeps the current one; the same holds for the other sizes below.
      s.position = {input_number<std::int32_t>(message, "x", s.position.x),
                    input_number<std::int32_t>(message, "y", s.position.y)};
    });
    send(WindowEventKind::Moved);
  } else if (kind == "resized") {
    window->change([&](HeadlessWindowState& s) {
      s.size = {input_number<std::uint32_t>(message, "width", s.size.width),
                input_number<std::uint32_t>(message, "height", s.size.height)};
    });
    send(WindowEventKind::Resized);
  } else if (kind == "scale_changed") {
    window->change([&](HeadlessWindowState& s) {
      s.scale_factor = input_number<double>(message, "scale_factor", s.scale_factor);
    });
    send(WindowEventKind::ScaleFactorChanged);
  } else if (kind == "maximized" || kind == "unmaximized" || kind == "minimized" || kind == "unminimized" ||
             kind == "fullscreen" || kind == "unfullscreen") {
    window->change([&](HeadlessWindowState& s) {
      if (kind == "maximized" || kind == "unmaximized") s.maximized = kind == "maximized";
      if (kind == "minimized" || kind == "unminimized") s.minimized = kind == "minimized";
      if (kind == "fullscreen" || kind == "unfullscreen") s.fullscreen = kind == "fullscreen";
    });
    // These state changes are reported to handlers as a resize.
    send(WindowEventKind::Resized);
  } else if (kind == "focused") {
    // An absent `focused` means focused; any value other than `true` means not focused.
    bool focused = !message.contains("focused") || message["focused"] == true;
    window->change([&](HeadlessWindowState& s) { s.focused = focused; });
    send(WindowEventKind::Focused, focused);
  } else if (kind == "close_requested") {
    // Handlers may prevent the close, in which case the window stays.
    close_window(label);
  } else if (kind == "destroyed") {
    destroy_window(label);
  } else {
    const std::string error = error_line(id, "unknown window event " + kind);
    // An owed ticket must be settled, or it would stay owed until the exit.
    ticket ? settle(*ticket, error) : write(error);
    return;
  }
  if (ticket) settle(*ticket, with_id(id, Json{{"ok", nullptr}}));
}

void HeadlessApp::handle_query(const Json& message, const std::string& id) {
  std::string what = input_text(message, "query");
  if (what == "window") {
    auto window = headless_window(input_text(message, "label", "main"));
    if (!window) {
      // A missing window is an answer of null, not an error.
      write(with_id(id, Json{{"ok", nullptr}}));
      return;
    }
    write(with_id(id, Json{{"ok", window->describe()}}));
  } else if (what == "tray") {
    write(with_id(id, Json{{"ok", trays_.describe()}}));
  } else if (what == "host") {
    Json schemes = Json::array();
    for (const auto& [name, handler] : schemes_) schemes.push_back(name);
    std::vector<std::string> deep_links;
    {
      std::lock_guard lock(mutex_);
      deep_links = deep_link_schemes_;
    }
    // The lists are taken under their locks first, so none is held while writing.
    write(with_id(id, Json{{"ok",
                            {{"managed_state", state_.order()},
                             {"plugins", plugin_names()},
                             {"uri_schemes", schemes},
                             {"deep_link_schemes", deep_links},
                             {"asset_scope", asset_scope_texts(asset_scope_)},
                             {"windows", window_labels()}}}}));
  } else {
    write(error_line(id, "unknown query " + what));
  }
}

namespace {

Json dialog_filters(const std::vector<FileFilter>& filters) {
  Json list = Json::array();
  for (const auto& filter : filters) list.push_back(Json{{"name", filter.name}, {"extensions", filter.extensions}});
  return list;
}

// Absent values become JSON null.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json optional_folder(const std::optional<std::filesystem::path>& folder) {
  return folder ? Json(folder->string()) : Json(nullptr);
}

}  // namespace

void HeadlessApp::show_open_file(OpenFileDialog dialog, OpenFileCallback done) {
  open_dialog(Json{{"dialog", "open_file"},
                   {"title", optional_text(dialog.title)},
                   {"filters", dialog_filters(dialog.filters)},
                   {"startingFolder", optional_folder(dialog.starting_folder)}},
              OpenDialog{false, std::move(done), {}});
}

void HeadlessApp::show_pick_folder(PickFolderDialog dialog, OpenFileCallback done) {
  open_dialog(Json{{"dialog", "pick_folder"},
                   {"title", optional_text(dialog.title)},
                   {"startingFolder", optional_folder(dialog.starting_folder)}},
              OpenDialog{false, std::move(done), {}});
}

void HeadlessApp::show_open_files(OpenFilesDialog dialog, OpenFilesCallback done) {
  open_dialog(Json{{"dialog", "open_files"},
                   {"title", optional_text(dialog.title)},
                   {"filters", dialog_filters(dialog.filters)},
                   {"startingFolder", optional_folder(dialog.starting_folder)}},
              OpenDialog{true, {}, std::move(done)});
}

void HeadlessApp::show_save_file(SaveFileDialog dialog, OpenFileCallback done) {
  open_dialog(Json{{"dialog", "save_file"},
                   {"title", optional_text(dialog.title)},
                   {"filters", dialog_filters(dialog.filters)},
                   {"startingFolder", optional_folder(dialog.starting_folder)},
                   {"fileName", optional_text(dialog.file_name)}},
              OpenDialog{false, std::move(done), {}});
}

void HeadlessApp::open_dialog(Json line, OpenDialog dialog) {
  // Posted so dialog ids and `open_dialogs_` are touched only on the loop thread.
  runtime_->loop().post([this, line = std::move(line), dialog = std::move(dialog)]() mutable {
    if (exiting_.load()) {
      // During the exit the asker gets a default answer at once and no dialog line is written.
      dialog.several ? dialog.many(OpenFilesAnswer{}) : dialog.one(OpenFileAnswer{});
      return;
    }
    const std::uint64_t dialog_id = next_dialog_id_++;
    // The id stands second, after the dialog's kind.
    Json out{{"dialog", line["dialog"]}, {"dialogId", dialog_id}};
    for (auto& item : line.items()) {
      if (item.key() != "dialog") out[item.key()] = std::move(item.value());
    }
    // Stored before the line is written, so an answer that follows always finds its dialog.
    open_dialogs_.emplace(dialog_id, std::move(dialog));
    write(out.dump(-1, ' ', false, Json::error_handler_t::replace));
  });
}

void HeadlessApp::handle_dialog_answer(const Json& message, const std::string& id) {
  const Json& which = message.at("dialogAnswer");
  // Only a non-negative integer can name a dialog; anything else is reported as unknown.
  auto it = which.is_number_unsigned() ? open_dialogs_.find(which.get<std::uint64_t>()) : open_dialogs_.end();
  if (it == open_dialogs_.end()) {
    write(error_line(id, "no open dialog " + which.dump()));
    return;
  }
  if (it->second.several) {
    auto paths = message.find("paths");
    bool well_formed = paths != message.end() && (paths->is_null() || paths->is_array());
    if (well_formed && paths->is_array()) {
      for (const auto& path : *paths) well_formed = well_formed && path.is_string();
    }
    // A malformed answer leaves the dialog open, so a corrected answer can still close it.
    if (!well_formed) {
      write(error_line(id, "a dialog answer needs paths, a list of texts or null"));
      return;
    }
    OpenFilesCallback done = std::move(it->second.many);
    // Erased before the callback runs, so a second answer for the same dialog is an error.
    open_dialogs_.erase(it);
    if (paths->is_null()) return done(OpenFilesAnswer{DialogEnd::Cancelled, {}});
    OpenFilesAnswer answer{DialogEnd::Chosen, {}};
    for (const auto& path : *paths) answer.paths.emplace_back(path.get<std::string>());
    return done(std::move(answer));
  }
  auto path = message.find("path");
  if (path == message.end() || !(path->is_null() || path->is_string())) {
    write(error_line(id, "a dialog answer needs a path, a text or null"));
    return;
  }
  OpenFileCallback done = std::move(it->second.one);
  open_dialogs_.erase(it);
  if (path->is_null()) {
    done(OpenFileAnswer{DialogEnd::Cancelled, {}});
  } else {
    done(OpenFileAnswer{DialogEnd::Chosen, std::filesystem::path(path->get<std::string>())});
  }
}

Result<std::shared_ptr<TrayIcon>> HeadlessApp::create_tray(TrayIconOptions icon_request) {
  auto created = trays_.create(std::move(icon_request));
  if (!created) return fail(std::move(created).error());
  return std::shared_ptr<TrayIcon>(*created);
}

void HeadlessApp::handle_tray_event(const Json& message, const std::string& id, bool has_id) {
  // With no tray named, the default icon name is used.
  auto icon = trays_.find(input_text(message, "tray", "brelto-tray"));
  if (!icon) {
    write(error_line(id, "no tray icon " + input_text(message, "tray", "brelto-tray")));
    return;
  }
  if (auto played = icon->play(*this, message); !played) {
    write(error_line(id, played.error()));
    return;
  }
  if (has_id) write(with_id(id, Json{{"ok", nullptr}}));
}

void HeadlessApp::drop_open_dialogs() {
  // The map is emptied before any callback runs, so a callback that touches `open_dialogs_` cannot
  // disturb the loop over it.
  for (auto& [dialog_id, dialog] : std::exchange(open_dialogs_, {})) {
    dialog.several ? dialog.many(OpenFilesAnswer{}) : dialog.one(OpenFileAnswer{});
  }
}

void HeadlessApp::close_window(const std::string& label) {
  CloseRequest close;
  dispatch(WindowEvent{label, WindowEventKind::CloseRequested, false, &close});
  // Destroyed only if no handler prevented the close.
  if (!close.prevented()) destroy_window(label);
}

void HeadlessApp::destroy_window(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    // An unknown or already destroyed label does nothing and sends no event.
    if (windows_.erase(label) == 0) return;
    last = windows_.empty();
  }
  dispatch(WindowEvent{label, WindowEventKind::Destroyed, false, nullptr});
  // Closing the last window ends the application with code 0.
  if (last) begin_exit(0);
}

void HeadlessApp::begin_exit(int code) {
  // Only the first call goes on; later ones, including those of windows destroyed below, return
  // here.
  if (exiting_.exchange(true)) return;
  dispatch(run_event::ExitRequested{code});
  // Dialogs close with the application: their askers learn that no answer
  // will come and can still reply before the exit line.
  drop_open_dialogs();
  // The labels are copied first, so erasing under the lock does not disturb the loop over them.
  for (const auto& label : window_labels()) {
    {
      std::lock_guard lock(mutex_);
      windows_.erase(label);
    }
    dispatch(WindowEvent{label, WindowEventKind::Destroyed, false, nullptr});
  }
  bool owing = false;
  {
    std::lock_guard lock(output_mutex_);
    owing = !owed_.empty();
  }
  if (!owing) {
    finish_exit(code);
    return;
  }
  // Replies still on their way are waited for as long as they keep coming.
  exit_waiting_ = code;
  // Example: with a stall limit of two seconds and three replies owed, one reply inside the first
  // two seconds starts another wait; if none comes in the next, the exit finishes and the other
  // two are answered with an error.
  watch_exit(settled_.load());
}

void HeadlessApp::watch_exit(std::uint64_t settled_before) {
  // Runs on the loop; a finished exit has cleared `exit_waiting_`, so a late timer does nothing.
  runtime_->loop().post_after(options_.exit_stall_limit, [this, settled_before] {
    if (!exit_waiting_) return;
    const std::uint64_t settled_now = settled_.load();
    if (settled_now != settled_before) {
      watch_exit(settled_now);
    } else {
      finish_exit(*exit_waiting_);
    }
  });
}

void HeadlessApp::finish_exit(int code) {
  // Cleared first, so posted checks and timers still pending do nothing.
  exit_waiting_.reset();
  // Both `settle`'s posted check and the stall timer can reach here; only the first call writes
  // the exit line.
  if (exit_finished_) return;
  exit_finished_ = true;
  dispatch(run_event::Exit{});
  {
    // What is still owed is answered now; a reply that comes later finds
    // nothing owed, and nothing is written after the exit line.
    std::lock_guard lock(output_mutex_);
    if (!owed_.empty()) gave_up_on_replies_ = true;
    for (const auto& owed : std::exchange(owed_, {})) options_.output(error_line(owed.second, kUnansweredAtExit));
    options_.output(Json{{"exit", code}}.dump());
    output_closed_ = true;
  }
  // The loop ends with the same code as the exit line.
  runtime_->loop().quit(code);
}

std::shared_ptr<HeadlessWindow> HeadlessApp::headless_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  // A copy of the pointer, so the window stays usable after the lock is released even if it is
  // destroyed meanwhile.
  return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<Window> HeadlessApp::window(std::string_view label) { return headless_window(label); }

std::vector<std::string> HeadlessApp::window_labels() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

Status HeadlessApp::emit_to(std::string_view label, std::string_view event, std::string_view payload_json) {
  // Event and target are escaped as JSON strings, but the payload is spliced in as it is and must
  // already be JSON text.
  write("{\"event\":" + Json(std::string(event)).dump() + ",\"target\":" + Json(std::string(label)).dump() +
        ",\"payload\":" + std::string(payload_json) + "}");
  return {};
}

Status HeadlessApp::emit_all(std::string_view event, std::string_view payload_json) {
  // The target `*` stands for every window.
  return emit_to("*", event, payload_json);
}

Status HeadlessApp::send_to_channel(std::uint64_t channel, std::string_view message_json) {
  // The message is spliced in as it is and must already be JSON text.
  write("{\"channel\":" + std::to_string(channel) + ",\"message\":" + std::string(message_json) + "}");
  return {};
}

Status HeadlessApp::install_update(const UpdateInstall& install) {
  write(install_record_line(install));
  return {};
}

Status HeadlessApp::add_plugin(Plugin plugin) {
  std::lock_guard lock(mutex_);
  for (const auto& existing : plugins_) {
    // Plug-in names are unique; a repeat is refused before any window hook runs.
    if (existing.name == plugin.name) return fail("plug-in " + plugin.name + " is already added");
  }
  for (auto& [label, window] : windows_) {
    // Windows already made get the new plug-in's web-view hook, as windows made in `run` do.
    if (plugin.on_webview_created) window->update_webview_settings(plugin.on_webview_created);
  }
  plugins_.push_back(std::move(plugin));
  return {};
}

std::vector<std::string> HeadlessApp::plugin_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& plugin : plugins_) names.push_back(plugin.name);
  return names;
}

Status HeadlessApp::register_deep_link_schemes(const std::vector<std::string>& schemes) {
  for (const auto& scheme : schemes) {
    // Every scheme is checked before anything is registered, so one empty scheme registers none.
    if (scheme.empty()) return fail("a deep-link scheme cannot be empty");
  }
  // For the user: a desktop entry that hands the schemes' URLs to us.
  if (paths_.app_data && paths_.executable) {
    // The entry is written only when both the data folder and the executable are known; its
    // failure returns before the schemes are recorded.
    auto registered = register_deep_link_desktop_entry(paths_.app_data->parent_path(), *paths_.executable, schemes);
    if (!registered) return registered;
  }
  std::lock_guard lock(mutex_);
  deep_link_schemes_.insert(deep_link_schemes_.end(), schemes.begin(), schemes.end());
  return {};
}

void HeadlessApp::exit(int code) {
  // Posted, so the exit runs on the loop thread whichever thread asks.
  runtime_->loop().post([this, code] { begin_exit(code); });
}

void HeadlessApp::restart() {
  // Set before the exit is posted, so it is in place when the exit runs.
  restart_requested_ = true;
  exit(0);
}

}  // namespace brelto::platform
