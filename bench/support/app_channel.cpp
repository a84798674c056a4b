/*
 * Starts the app's executable in a sandbox folder and talks to it one JSON line at a time over its
 * standard input and output. AppSandbox::create empties the folder, makes the sandbox folders and
 * copies the executable in. AppSession::start launches that copy with HOME, the XDG folders and
 * the cache folder set below the sandbox, then waits for the ready line. call sends numbered
 * commands and skips every line until it reads the one with its id, and quit ends the session.
 * Each session numbers its own commands from 1.
 */
#include "support/app_channel.hpp"

#include <fmt/core.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace brelto::bench {

namespace fs = std::filesystem;

fs::path app_executable() {
  // An unset or empty BRELTO_BENCH_APP falls back to BRELTO_APP_EXECUTABLE, which is fixed when
  // this file is compiled.
  const char* chosen = std::getenv("BRELTO_BENCH_APP");
  return chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::path(BRELTO_APP_EXECUTABLE);
}

Result<AppSandbox> AppSandbox::create(const fs::path& root) {
  // Each later step runs only while `error` is still clear, so the first failure stops the layout.
  // Removing `root` first keeps an earlier run's cache and settings out of this run, and copy_file
  // would otherwise fail on an existing copy.
  AppSandbox sandbox{root};
  std::error_code error;
  fs::remove_all(root, error);
  if (!error) fs::create_directories(sandbox.executable().parent_path(), error);
  if (!error) fs::create_directories(sandbox.home(), error);
  if (!error) fs::create_directories(sandbox.cache(), error);
  if (!error) fs::copy_file(app_executable(), sandbox.executable(), error);
  if (error) return fail(fmt::format("cannot lay out the sandbox {}: {}", root.string(), error.message()));
  return sandbox;
}

Result<AppSession> AppSession::start(const AppSandbox& sandbox) {
  platform::ProcessOptions launch;
  launch.argv = {sandbox.executable().string()};
  launch.cwd = sandbox.root;
  launch.stdin_mode = platform::StdinMode::Pipe;
  launch.env_changes = {{"HOME", sandbox.home().string()},
                        {"XDG_CONFIG_HOME", std::nullopt},
                        {"XDG_DATA_HOME", (sandbox.home() / ".local" / "share").string()},
                        {"XDG_CACHE_HOME", (sandbox.home() / ".cache").string()},
                        {"brelto_cache_dir", sandbox.cache().string()},
                        {"brelto_app_config_namespace", std::nullopt},
                        {"BRELTO_TEST_HOST", std::nullopt}};
  auto child = platform::ChildProcess::spawn(launch);
  if (!child) return fail(child.error());
  AppSession session(std::move(*child));
  // Start-up gets 30 s to print a line beginning {"ready". Any other first line fails the start.
  auto ready = session.next_line(std::chrono::seconds(30));
  if (!ready) return fail(ready.error());
  if (!ready->starts_with("{\"ready\"")) return fail(fmt::format("the first line is not the ready line: {}", *ready));
  return session;
}

std::string AppSession::stderr_tail() {
  std::string text = child_.take_stderr();
  // For example, 5000 characters of stderr are cut to the last 2000 of them.
  constexpr std::size_t kTail = 2000;
  return text.size() > kTail ? text.substr(text.size() - kTail) : text;
}

Result<std::string> AppSession::next_line(std::chrono::milliseconds timeout) {
  if (auto line = child_.read_line(timeout)) return std::move(*line);
  // The timeout is printed in whole seconds by integer division, so a wait under 1000 ms shows as
  // 0 s.
  return fail(fmt::format("no line from the app within {} s; its stderr ends:\n{}", timeout.count() / 1000,
                          stderr_tail()));
}

Result<Reply> AppSession::call(const std::string& command, const Json& args, std::chrono::milliseconds timeout) {
  // The id is taken and advanced before anything is written, so the same session never reuses an
  // id.
  const int id = next_id_++;
  const std::string line = Json{{"id", id}, {"cmd", command}, {"args", args}}.dump() + "\n";
  const auto start = std::chrono::steady_clock::now();
  if (auto written = child_.write_stdin(line); !written) return fail(written.error());
  // Events and other lines may come first; the reply is the line of our id.
  const std::string prefix = fmt::format("{{\"id\":{},", id);
  // Each read gets the full timeout again, so a stream of event lines can stretch a call past
  // `timeout`.
  for (;;) {
    auto next = next_line(timeout);
    if (!next) return fail(fmt::format("{}: {}", command, next.error()));
    // The match needs the reply to start with "id" and no space, as in {"id":3,. The comma keeps a
    // reply for id 30 from matching id 3.
    if (!next->starts_with(prefix)) continue;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // With exceptions off, a line that is not JSON gives a discarded value and does not throw.
    Json reply = Json::parse(*next, nullptr, false);
    if (reply.is_discarded()) return fail(fmt::format("{}: the reply is not JSON", command));
    if (reply.contains("error")) return fail(fmt::format("{}: {}", command, reply["error"].dump()));
    return Reply{std::move(reply["ok"]), took.count(), next->size()};
  }
}

Status AppSession::register_vault(const fs::path& vault) {
  // The reply's content is not used; only whether the save succeeded matters.
  const Json list = {{"vaults", {{{"label", "Bench"}, {"path", vault.string()}}}}, {"active_vault", vault.string()}};
  auto saved = call("save_vault_list", Json{{"list", list}});
  if (!saved) return fail(saved.error());
  return {};
}

Result<std::uint64_t> AppSession::peak_memory_kib() const {
  std::ifstream status(fmt::format("/proc/{}/status", child_.pid()));
  for (std::string line; std::getline(status, line);) {
    // stoull skips the spaces after "VmHWM:" and stops at " kB", so "VmHWM:   123456 kB" gives
    // 123456.
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
  }
  return fail(fmt::format("no VmHWM in /proc/{}/status", child_.pid()));
}

Status AppSession::quit() {
  if (auto written = child_.write_stdin("{\"quit\":true}\n"); !written) return fail(written.error());
  // Stdin is closed after the quit line, so the app also reaches end of input. An app still
  // running after 2 minutes is killed.
  child_.close_stdin();
  auto status = child_.wait_for(std::chrono::minutes(2));
  if (!status) {
    child_.kill();
    return fail("the app did not exit within 2 minutes of quit");
  }
  if (!status->success()) {
    return fail(fmt::format("the app exited with {}; its stderr ends:\n{}", platform::describe(*status),
                            stderr_tail()));
  }
  return {};
}

}  // namespace brelto::bench
