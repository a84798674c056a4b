#pragma once
// Running `git` and reading what it printed: the forms every git operation
// of the app goes through (built on `git_command_in`). Each blocks its
// thread until the child has exited; both output streams are collected
// whole, read at the same time so a full pipe cannot stall the child.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::git {

// A git that ran and exited. A git ended by a signal has the exit code
// 128 + the signal (255 when its status was lost): a failure either way.
struct GitRun {
  std::uint32_t exit_code = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
  // Killed at the time limit of `run_git_within` (the exit code is then a
  // failure too).
  bool timed_out = false;
  bool succeeded() const { return exit_code == 0; }
};

// Why a git could not be built or started (the platform's text, or "Git
// path '{}' is not valid UTF-8").
struct GitStartError {
  std::string text;
};

template <class T>
using GitStarted = tl::expected<T, GitStartError>;

// The word that names a run in error texts: the first argument, or the
// third when the first is exactly "-c" and there are at least three.
std::string git_subcommand_label(const std::vector<std::string>& arguments);

// `git -C <folder> <arguments>` with terminal and credential-manager
// prompts off (GIT_TERMINAL_PROMPT, GCM_INTERACTIVE, GCM_GUI_PROMPT "0")
// and standard input the null device.
GitStarted<GitRun> run_git_noninteractive(const std::filesystem::path& folder,
                                          const std::vector<std::string>& arguments);
// The same with no prompt variables set. Standard input is the null device
// here too: our own is the host's channel, which git must never read.
GitStarted<GitRun> run_git_with_prompts(const std::filesystem::path& folder,
                                        const std::vector<std::string>& arguments);
// `run_git_noninteractive` with a time limit: once it passes, the child's
// whole process group is killed and the run comes back `timed_out`. For
// the runs that talk to a remote, where a stalled server or a credential
// program waiting for an answer would otherwise hold the thread forever.
GitStarted<GitRun> run_git_within(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds time_limit);
// The longest a run that talks to a remote (fetch, pull, push) may take
// before its git is killed: long enough for a large vault's first push,
// bounded so that a stalled server or a credential program nobody answers
// cannot hold a worker for good.
inline constexpr std::chrono::milliseconds kRemoteTransferTimeLimit = std::chrono::minutes(15);
// "git {} timed out after {} seconds" (label, the limit rounded up).
std::string git_timed_out_text(const std::vector<std::string>& arguments, std::chrono::milliseconds time_limit);
// `run_git_noninteractive`, rerun once after a stale `index.lock` (600 s
// or older) was removed.
GitStarted<GitRun> run_git(const std::filesystem::path& folder, const std::vector<std::string>& arguments);

// `run_git`; a start failure becomes "Failed to run git {}: {}" (label,
// cause). A non-zero exit is no error here.
Result<GitRun> git_output(const std::filesystem::path& folder, const std::vector<std::string>& arguments);
// Nothing after exit 0; "git {} failed: {}" (label, standard error as
// printed, not trimmed) after another; "Failed to run git {}: {}".
Status run_git_checked(const std::filesystem::path& folder, const std::vector<std::string>& arguments);
// With prompts possible: nothing after exit 0, else git's trimmed standard
// error (after one rerun past a stale lock), or "Failed to run git {}: {}".
Status run_git_with_prompts_checked(const std::filesystem::path& folder, const std::vector<std::string>& arguments);

// Output as text: UTF-8 with ill-formed bytes replaced, trimmed.
std::string git_stdout_text(const GitRun& run);
std::string git_stderr_text(const GitRun& run);
// `git_stdout_text` split at line feeds, a carriage return before one
// removed, each line trimmed, empty lines dropped.
std::vector<std::string> git_stdout_lines(const GitRun& run);
// NUL-separated output (`-z`), split as printed: for paths, which no
// quoting or trimming may touch. The empty text after a final NUL is not a
// field.
std::vector<std::string> git_stdout_fields(const GitRun& run);

// True when the text says git could not create `index.lock`.
bool is_index_lock_error(std::string_view text);
// Removes the repository's `index.lock` when it is at least 600 seconds old;
// true only when it did.
bool clear_stale_index_lock(const std::filesystem::path& folder);

}  // namespace brelto::git
