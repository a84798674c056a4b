#include "git/git_runner.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "git/git_command.hpp"
#include "platform/process.hpp"
#include "text/lines.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

// Older than this, an `index.lock` can only be the leftover of a git that
// died; a live git holds its lock for far less.
constexpr std::chrono::seconds kRunnerStaleLockAge{600};

// The exit code as an unsigned number. A child ended by a signal counts as
// 128 + the signal (as a shell reports it), one whose status was lost as
// 255: either way a failure.
std::uint32_t runner_exit_code(const platform::ExitStatus& status) {
  if (status.code) return static_cast<std::uint32_t>(*status.code);
  if (status.signal) return 128u + static_cast<std::uint32_t>(*status.signal);
  return 255u;
}

GitStarted<GitRun> runner_start(const platform::ProcessOptions& command,
                                std::optional<std::chrono::milliseconds> time_limit = std::nullopt) {
  auto output = platform::run_to_completion(command, {}, time_limit);
  if (!output) return tl::unexpected(GitStartError{std::move(output).error()});
  return GitRun{runner_exit_code(output->status), std::move(output->stdout_text), std::move(output->stderr_text),
                output->timed_out};
}

GitStarted<GitRun> runner_run_in(const fs::path& folder, const std::vector<std::string>& arguments, bool prompts_off,
                                 std::optional<std::chrono::milliseconds> time_limit = std::nullopt) {
  auto command = git_command_in(folder);
  if (!command) return tl::unexpected(GitStartError{std::move(command).error()});
  command->argv.insert(command->argv.end(), arguments.begin(), arguments.end());
  if (prompts_off) {
    command->env_changes.emplace_back("GIT_TERMINAL_PROMPT", "0");
    command->env_changes.emplace_back("GCM_INTERACTIVE", "0");
    command->env_changes.emplace_back("GCM_GUI_PROMPT", "0");
  }
  // Never our own standard input: in the headless host that is the page's
  // channel, which a git asking for a password must not read.
  command->stdin_mode = platform::StdinMode::Null;
  command->stdout_mode = platform::OutputMode::Pipe;
  command->stderr_mode = platform::OutputMode::Pipe;
  return runner_start(*command, time_limit);
}

std::string runner_start_failure(const std::vector<std::string>& arguments, const GitStartError& error) {
  return "Failed to run git " + git_subcommand_label(arguments) + ": " + error.text;
}

bool runner_text_holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string git_subcommand_label(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  if (arguments[0] == "-c" && arguments.size() >= 3) return arguments[2];
  return arguments[0];
}

GitStarted<GitRun> run_git_noninteractive(const fs::path& folder, const std::vector<std::string>& arguments) {
  return runner_run_in(folder, arguments, true);
}

GitStarted<GitRun> run_git_with_prompts(const fs::path& folder, const std::vector<std::string>& arguments) {
  return runner_run_in(folder, arguments, false);
}

GitStarted<GitRun> run_git_within(const fs::path& folder, const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds time_limit) {
  return runner_run_in(folder, arguments, true, time_limit);
}

std::string git_timed_out_text(const std::vector<std::string>& arguments, std::chrono::milliseconds time_limit) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(time_limit).count();
  return "git " + git_subcommand_label(arguments) + " timed out after " + std::to_string(seconds) + " seconds";
}

GitStarted<GitRun> run_git(const fs::path& folder, const std::vector<std::string>& arguments) {
  auto first = run_git_noninteractive(folder, arguments);
  if (!first || first->succeeded()) return first;
  if (!is_index_lock_error(git_stderr_text(*first))) return first;
  if (!clear_stale_index_lock(folder)) return first;
  // One rerun only, whatever it gives.
  return run_git_noninteractive(folder, arguments);
}

Result<GitRun> git_output(const fs::path& folder, const std::vector<std::string>& arguments) {
  auto run = run_git(folder, arguments);
  if (!run) return fail(runner_start_failure(arguments, run.error()));
  return std::move(*run);
}

Status run_git_checked(const fs::path& folder, const std::vector<std::string>& arguments) {
  auto run = run_git(folder, arguments);
  if (!run) return fail(runner_start_failure(arguments, run.error()));
  if (run->succeeded()) return {};
  // Untrimmed: git's own final line feed stays in the text.
  return fail("git " + git_subcommand_label(arguments) + " failed: " + text::utf8_lossy(run->stderr_bytes));
}

Status run_git_with_prompts_checked(const fs::path& folder, const std::vector<std::string>& arguments) {
  auto run = run_git_with_prompts(folder, arguments);
  if (!run) return fail(runner_start_failure(arguments, run.error()));
  if (run->succeeded()) return {};
  if (is_index_lock_error(git_stderr_text(*run)) && clear_stale_index_lock(folder)) {
    run = run_git_with_prompts(folder, arguments);
    if (!run) return fail(runner_start_failure(arguments, run.error()));
    if (run->succeeded()) return {};
  }
  return fail(git_stderr_text(*run));
}

std::string git_stdout_text(const GitRun& run) {
  return std::string(text::trim_white_space(text::utf8_lossy(run.stdout_bytes)));
}

std::string git_stderr_text(const GitRun& run) {
  return std::string(text::trim_white_space(text::utf8_lossy(run.stderr_bytes)));
}

std::vector<std::string> git_stdout_lines(const GitRun& run) {
  const std::string all = git_stdout_text(run);
  std::vector<std::string> lines;
  for (const std::string_view line : text::split_lines(all)) {
    const std::string_view trimmed = text::trim_white_space(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
  }
  return lines;
}

std::vector<std::string> git_stdout_fields(const GitRun& run) {
  std::vector<std::string> fields;
  std::string_view rest = run.stdout_bytes;
  while (!rest.empty()) {
    const auto nul = rest.find('\0');
    fields.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return fields;
}

bool is_index_lock_error(std::string_view text) {
  const std::string lower = ascii_lowercase(text);
  return runner_text_holds(lower, "index.lock") &&
         (runner_text_holds(lower, "unable to create") || runner_text_holds(lower, "file exists"));
}

bool clear_stale_index_lock(const fs::path& folder) {
  // The time is taken first, so a lock created while git answers is never
  // older than it.
  const auto now = std::chrono::system_clock::now();

  auto command = git_command_in(folder);
  if (!command) return false;
  for (const char* argument : {"rev-parse", "--git-path", "index.lock"}) command->argv.emplace_back(argument);
  auto run = runner_start(*command);
  if (!run || !run->succeeded()) return false;

  const std::string printed = git_stdout_text(*run);
  if (printed.empty()) return false;
  fs::path lock = printed;
  if (!lock.is_absolute()) lock = folder / lock;

  auto judged = file_identity(lock);
  if (!judged) return false;
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(judged->mtime_ns)));
  if (written > now || now - written < kRunnerStaleLockAge) return false;
  // Judging and removing are two steps: another command may have removed
  // the old lock meanwhile and a live git taken a new one. The lock is moved
  // aside first, and only the very file that was judged is removed; any
  // other goes back.
  static std::atomic<unsigned> asides{0};
  fs::path aside = lock;
  aside += ".stale-" + std::to_string(::getpid()) + "-" + std::to_string(asides.fetch_add(1));
  if (rename_file(lock, aside)) return false;
  auto moved = file_identity(aside);
  if (!moved || moved->device != judged->device || moved->inode != judged->inode ||
      moved->mtime_ns != judged->mtime_ns) {
    (void)move_without_replacing(aside, lock);
    return false;
  }
  return !remove_file(aside);
}

}  // namespace brelto::git
