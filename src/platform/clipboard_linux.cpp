#include "platform/clipboard.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "platform/process.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::platform {

namespace {

// A spawn error without the process layer's own "Failed to spawn <program>: ".
std::string spawn_cause(const std::string& error, const std::string& program) {
  const std::string prefix = "Failed to spawn " + program + ": ";
  return error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
}

struct ClipboardExit {
  ExitStatus status;
  std::string stdout_text;
  std::string stderr_text;
};

// Waits for the program within what is left of `limit`, draining its output
// meanwhile; a program still running then is killed.
Result<ClipboardExit> wait_for_clipboard_program(ChildProcess& child, std::chrono::steady_clock::time_point started,
                                                 std::chrono::milliseconds limit) {
  auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (left < std::chrono::milliseconds(0)) left = std::chrono::milliseconds(0);
  std::optional<ExitStatus> status = child.wait_for(left);
  if (!status) {
    child.kill();
    (void)child.wait();
    return fail(fmt::format("Native clipboard command timed out after {}ms", limit.count()));
  }
  // Output a daemonised helper (xclip keeps serving the selection) still
  // holds open is not waited for: what came before the exit is all there is.
  return ClipboardExit{*status, child.take_stdout(), child.take_stderr()};
}

std::string program_failure(const ClipboardExit& exit) {
  std::string detail{text::trim_white_space(text::utf8_lossy(exit.stderr_text))};
  if (detail.empty()) return "Native clipboard command failed";
  return "Native clipboard command failed: " + detail;
}

}  // namespace

ClipboardPrograms system_clipboard_programs() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') {
    return {{"wl-paste", "--no-newline"}, {"wl-copy"}};
  }
  return {{"xclip", "-selection", "clipboard", "-out"}, {"xclip", "-selection", "clipboard", "-in"}};
}

Result<std::string> read_clipboard_text(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  const auto started = std::chrono::steady_clock::now();
  ProcessOptions invocation;
  invocation.argv = argv;
  // Never the app's own standard input: on Linux that is the page's channel.
  invocation.stdin_mode = StdinMode::Null;
  invocation.stdout_mode = OutputMode::Pipe;
  invocation.stderr_mode = OutputMode::Pipe;
  auto child = ChildProcess::spawn(invocation);
  if (!child) {
    return fail("Failed to read native clipboard text: " + spawn_cause(child.error(), argv.empty() ? "" : argv[0]));
  }
  auto exit = wait_for_clipboard_program(*child, started, limit);
  if (!exit) return fail(std::move(exit).error());
  if (!exit->status.success()) return fail(program_failure(*exit));
  return text::utf8_lossy(exit->stdout_text);
}

Status write_clipboard_text(const std::vector<std::string>& argv, std::string_view text,
                            std::chrono::milliseconds limit) {
  const auto started = std::chrono::steady_clock::now();
  ProcessOptions invocation;
  invocation.argv = argv;
  invocation.stdin_mode = StdinMode::Pipe;
  invocation.stdout_mode = OutputMode::Null;
  invocation.stderr_mode = OutputMode::Pipe;
  auto child = ChildProcess::spawn(invocation);
  if (!child) {
    return fail("Failed to open native clipboard command: " + spawn_cause(child.error(), argv.empty() ? "" : argv[0]));
  }
  if (auto written = child->write_stdin(text); !written) {
    return fail("Failed to write native clipboard text: " + written.error());
  }
  child->close_stdin();
  auto exit = wait_for_clipboard_program(*child, started, limit);
  if (!exit) return fail(std::move(exit).error());
  if (!exit->status.success()) return fail(program_failure(*exit));
  return {};
}

}  // namespace brelto::platform
