#pragma once
// Child processes: started from an argument vector (never a shell string),
// with environment edits, a working folder, piped or silenced standard
// streams and, by default, a process group of their own so that one signal
// reaches everything they started.
//
// The parent's ends of the pipes are non-blocking and every wait drains
// stdout and stderr into internal buffers, so a child that writes a lot is
// never stuck on a full pipe while we wait for it or feed its stdin.
//
// A ChildProcess is owned by one thread at a time; it is not internally
// locked.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

enum class StdinMode {
  Null,  // reads from /dev/null
  Pipe,  // fed through write_stdin()
};

enum class OutputMode {
  Pipe,     // captured by the parent
  Null,     // sent to /dev/null
  Inherit,  // the parent's own stream
};

struct ProcessOptions {
  // argv[0] is the program: a path when it holds a '/', otherwise looked up
  // in the PATH the child will get (after env_changes), as execvp does.
  std::vector<std::string> argv{};
  std::optional<std::filesystem::path> cwd{};
  // Applied in order on top of the inherited environment (or an empty one
  // when clear_env is set); nullopt removes the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env_changes{};
  bool clear_env = false;
  StdinMode stdin_mode = StdinMode::Null;
  OutputMode stdout_mode = OutputMode::Pipe;
  OutputMode stderr_mode = OutputMode::Pipe;
  // The child leads a new process group; terminate(), kill() and the
  // destructor then signal the whole group.
  bool own_process_group = true;
};

// How a child ended: one of the two is set (neither only when the status
// could not be learnt because something else reaped the child).
struct ExitStatus {
  std::optional<int> code{};
  std::optional<int> signal{};

  bool success() const { return code == 0; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// "exit code 3", "signal 9 (Killed)".
std::string describe(const ExitStatus& status);

enum class OutputStream { Stdout, Stderr };

// Receives one line at a time, without its '\n'.
using LineCallback = std::function<void(OutputStream stream, std::string_view line)>;

struct ProcessOutput {
  ExitStatus status{};
  std::string stdout_text{};
  std::string stderr_text{};
  // The time limit passed and the group was killed.
  bool timed_out = false;
};

// Runs the child to its end: feeds `stdin_data` (the child's stdin is piped
// when there is any, otherwise as stdin_mode says) while draining stdout and
// stderr, and kills the group with SIGKILL once `time_limit` passes. Output
// of streams that are not piped comes back empty. After the child exits,
// output still held open by something it left running is read for a short
// moment more and then abandoned.
Result<ProcessOutput> run_to_completion(const ProcessOptions& launch, std::string stdin_data = {},
                                        std::optional<std::chrono::milliseconds> time_limit = {});

class ChildProcess {
 public:
  // Errors read "Failed to spawn <program>: <OS cause>".
  static Result<ChildProcess> spawn(const ProcessOptions& launch);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed (its whole group with SIGKILL) and
  // reaped. What a child that already exited left behind is not touched.
  ~ChildProcess();

  int pid() const { return pid_; }

  // Writes all of `bytes`, draining the child's output meanwhile. Fails when
  // stdin is not piped or already closed, or the child no longer reads it
  // ("Broken pipe"; SIGPIPE must be ignored, see ignore_sigpipe_process_wide).
  Status write_stdin(std::string_view bytes);
  // The child sees end of file. Idempotent.
  void close_stdin();

  // The next line of stdout without its '\n'. nullopt when no whole line
  // arrived within `timeout` or stdout has ended; a last line without '\n'
  // is returned once stdout has ended.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // True once stdout has ended and every buffered byte has been read.
  bool stdout_finished() const;

  // Hands over whole lines of both streams as they arrive until both have
  // ended (returns true) or `timeout` passes (returns false). A last line
  // without '\n' is handed over when its stream ends.
  bool read_lines(const LineCallback& on_line, std::chrono::milliseconds timeout);

  // Everything buffered so far that no read took yet.
  std::string take_stdout();
  std::string take_stderr();

  // SIGTERM / SIGKILL to the process group (to the child alone when it has
  // no group of its own; then a no-op once it has been reaped).
  void terminate();
  void kill();

  // Waiting keeps draining stdout and stderr into the buffers, and once the
  // child has exited the buffers hold everything it wrote (short of what
  // something it left running writes later). nullopt while the child runs.
  std::optional<ExitStatus> try_wait();
  ExitStatus wait();
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);

 private:
  struct OutputPipe {
    int fd = -1;
    std::string data;
    std::size_t start = 0;    // first byte not yet taken
    std::size_t scanned = 0;  // bytes after `start` known to hold no '\n'
    bool ended = true;        // no pipe, or end of file seen

    std::optional<std::string> pop_line();
    std::string take_rest();
  };

  using Clock = std::chrono::steady_clock;

  ChildProcess() = default;
  void release() noexcept;
  void signal_group(int signo);
  // Polls the output pipes (and, when asked, the child's exit or room in its
  // stdin pipe) once, for at most until `deadline`, and buffers whatever
  // arrived. Returns false only when there was nothing left to wait for.
  bool pump(std::optional<Clock::time_point> deadline, bool watch_exit, bool watch_stdin = false);
  std::optional<std::string> read_line_from(OutputPipe& pipe,
                                            std::chrono::milliseconds timeout);
  bool reap(bool block);

  std::string program_;
  int pid_ = -1;
  int pidfd_ = -1;
  int stdin_fd_ = -1;
  bool own_group_ = false;
  OutputPipe out_;
  OutputPipe err_;
  std::optional<ExitStatus> status_;

  friend Result<ProcessOutput> run_to_completion(const ProcessOptions&, std::string,
                                                 std::optional<std::chrono::milliseconds>);
};

// SIGTERM to the group and end of file on stdin; SIGKILL once `grace` has
// passed. Returns at most shortly after `grace` whatever the child does.
ExitStatus stop_gracefully(ChildProcess& child, std::chrono::milliseconds grace);

// Writing to a pipe whose reader is gone then fails with EPIPE instead of
// killing us. Children get the default disposition back.
void ignore_sigpipe_process_wide();

}  // namespace brelto::platform
