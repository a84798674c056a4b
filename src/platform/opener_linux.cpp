#include "platform/opener.hpp"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "base/text.hpp"
#include "platform/process.hpp"

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;

// How long the opener may take before we stop waiting for its verdict. The
// desktop's own helpers hand the folder to a running file manager and exit
// at once; a plain xdg-open may instead stay until the file manager it
// started is closed, and that must neither hold the page's reply nor be
// killed.
constexpr std::chrono::seconds kVerdictWait{3};

fs::path absolute_form(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute;
}

std::string with_reason(const std::string& message) {
  return "Could not open the file manager: " + message;
}

Status run_opener(std::vector<std::string> argv) {
  ProcessOptions launch;
  launch.argv = std::move(argv);
  launch.stdout_mode = OutputMode::Null;
  launch.stderr_mode = OutputMode::Pipe;
  auto child = ChildProcess::spawn(launch);
  if (!child) return fail(with_reason(child.error()));

  if (auto status = child->wait_for(kVerdictWait)) {
    if (status->success()) return {};
    std::string message = launch.argv.front() + " ended with " + describe(*status);
    const std::string details(trim_ascii(child->take_stderr()));
    if (!details.empty()) message += ": " + details;
    return fail(with_reason(message));
  }
  // Still running: the file manager is up. A waiter reaps it whenever it
  // ends; leaving the ChildProcess to its destructor would kill it.
  std::thread([owned = std::move(*child)]() mutable { owned.wait(); }).detach();
  return {};
}

}  // namespace

std::string opener_program() {
  const char* configured = std::getenv(kOpenerEnvironmentVariable);
  if (configured != nullptr && *configured != '\0') return configured;
  return kDefaultOpener;
}

std::vector<std::string> open_path_command(const fs::path& folder) {
  return {opener_program(), absolute_form(folder).string()};
}

std::vector<std::string> reveal_item_command(const fs::path& item) {
  const fs::path absolute = absolute_form(item).lexically_normal();
  fs::path parent = absolute.parent_path();
  // "/dir/" has the parent "/dir" after normalising; "/" is its own parent.
  if (!absolute.has_filename() && absolute != absolute.root_path()) parent = parent.parent_path();
  if (parent.empty()) parent = absolute.root_path();
  return {opener_program(), parent.string()};
}

Status open_path(const fs::path& folder) { return run_opener(open_path_command(folder)); }

Status reveal_item_in_dir(const fs::path& item) { return run_opener(reveal_item_command(item)); }

}  // namespace brelto::platform
