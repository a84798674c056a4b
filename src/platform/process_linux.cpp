// Child processes on Linux: posix_spawn (which reports exec failures to the
// parent itself), pipes with close-on-exec, pidfd to wait for the exit
// alongside the output pipes in one poll.

#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "base/atomic_file.hpp"

// The parent's environment, which child_environment copies into the child's unless clear_env is
// set.
extern char** environ;

namespace brelto::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long run_to_completion keeps reading after the child exited when
// something it left behind still holds the output pipes open.
constexpr std::chrono::milliseconds kOutputLingerAfterExit{250};

// Poll period when the kernel offers no pidfd to wait on.
constexpr int kExitPollFallbackMs = 10;

std::string os_error(int err) { return errno_text(err); }

// Resets the descriptor to -1, so a second call does nothing and later `fd >= 0` checks treat it
// as closed.
void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

using Fd = FileDescriptor;

// A close-on-exec pipe whose ends are both above the standard streams, so
// that placing one of them on 0, 1 or 2 in the child is always a real dup2.
int make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // Both ends are close-on-exec, so the parent's copies never reach this or any other child;
  // returns the errno on failure and 0 on success, which callers test as a nonzero error.
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end = Fd(fds[0]);
  write_end = Fd(fds[1]);
  for (Fd* end : {&read_end, &write_end}) {
    // An end can land on 0, 1 or 2 only when the parent has that standard stream closed.
    // F_DUPFD_CLOEXEC then copies it to the lowest free number above 2, and the copy replaces the
    // low descriptor.
    if (end->get() > STDERR_FILENO) continue;
    Fd moved(::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!moved.is_open()) return errno;
    *end = std::move(moved);
  }
  return 0;
}

void set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  // A failure of either fcntl call is ignored, and the descriptor then stays blocking.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Gives poll's timeout: -1 (wait forever) without a deadline, 0 once it has passed. Otherwise
// rounds up, so 1.2 ms left gives 2 and poll does not wake just before the deadline; values are
// clamped to INT_MAX.
int milliseconds_until(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  auto left = *deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A name must be non-empty and hold no '=' or NUL, because the entry is built as "NAME=value".
bool valid_env_name(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos && !holds_nul(name);
}

// The child's environment as "NAME=value" entries.
Result<std::vector<std::string>> child_environment(const ProcessOptions& launch) {
  std::vector<std::string> env;
  if (!launch.clear_env) {
    for (char** entry = environ; entry && *entry; ++entry) env.emplace_back(*entry);
  }
  // Changes apply in order, so a later change to a name overrides an earlier one. Every existing
  // entry starting with "NAME=" is removed, including duplicates inherited from the parent, and a
  // change whose value is absent just deletes the variable. Including '=' in the prefix keeps
  // "PATH" from matching "PATHX".
  for (const auto& [name, value] : launch.env_changes) {
    if (!valid_env_name(name) || (value && holds_nul(*value))) {
      return fail("invalid environment variable \"" + name + "\"");
    }
    std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(prefix); });
    if (value) env.push_back(prefix + *value);
  }
  return env;
}

// Only a permission problem sets `error`, to EACCES; a missing file or a non-regular file leaves
// it as it was. Because find_program sets ENOENT once before its loop, one denied candidate makes
// the final error EACCES, even when later folders simply lack the program.
bool is_executable_file(const std::string& path, int& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == EACCES) error = EACCES;
    return false;
  }
  if (!S_ISREG(st.st_mode)) return false;
  if (::access(path.c_str(), X_OK) != 0) {
    error = EACCES;
    return false;
  }
  return true;
}

// execvp's lookup, done in the parent against the PATH the child will see.
// Relative entries are taken relative to the child's working folder. When
// nothing is found, `error` holds the errno execvp would have left.
std::optional<std::string> find_program(const std::string& program, const std::vector<std::string>& env,
                                        const std::optional<std::filesystem::path>& cwd, int& error) {
  // A name with a slash is used as given and is not checked here; posix_spawn reports it if it
  // cannot run.
  if (program.find('/') != std::string::npos) return program;
  // The search list used when the child's environment has no PATH; when several PATH entries exist
  // the last one counts.
  std::string search = "/bin:/usr/bin";
  for (const auto& entry : env) {
    if (entry.starts_with("PATH=")) search = entry.substr(5);
  }
  error = ENOENT;
  std::size_t begin = 0;
  // Using `<=` makes a trailing colon yield one more, empty entry, which means the current folder.
  // For "/usr/bin:" this tries "/usr/bin/prog" and then "./prog"; begin then passes the size and
  // the loop ends.
  while (begin <= search.size()) {
    std::size_t end = search.find(':', begin);
    if (end == std::string::npos) end = search.size();
    std::string dir = search.substr(begin, end - begin);
    begin = end + 1;
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    std::string probe = candidate;
    // A relative candidate is probed against the child's working folder but returned relative.
    // posix_spawn runs the chdir file action before exec, so the child resolves it in that same
    // folder.
    if (candidate.front() != '/' && cwd) probe = (*cwd / candidate).string();
    if (is_executable_file(probe, error)) return candidate;
  }
  return std::nullopt;
}

// Initializes the spawn structures on construction and destroys them on destruction. Copying is
// deleted so that each pair is destroyed exactly once.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnActions() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// Pipe puts the write end on the target number with dup2, which clears close-on-exec on the new
// descriptor so it survives exec. Null opens /dev/null write-only there. Inherit adds no action,
// so the child keeps the parent's descriptor.
int place_output(posix_spawn_file_actions_t& actions, OutputMode mode, int target, const Fd& pipe_write) {
  switch (mode) {
    case OutputMode::Pipe:
      return posix_spawn_file_actions_adddup2(&actions, pipe_write.get(), target);
    case OutputMode::Null:
      return posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    case OutputMode::Inherit:
      return 0;
  }
  // Reached only for a value outside the enum; no action is added.
  return 0;
}

// Sets code for a normal exit and signal for a killing signal. Any other status leaves both empty,
// and describe() then reports it as unknown.
ExitStatus decode_wait_status(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  return status;
}

// Reads what the pipe holds now. Returns false when the pipe has ended.
bool drain_into(int& fd, std::string& data) {
  // Reads until the pipe is empty for now: EAGAIN returns true and leaves the pipe open. End of
  // file or any other error closes the descriptor and returns false. The descriptor must be
  // non-blocking, or this would block until every writer closes.
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    close_fd(fd);
    return false;
  }
}

}  // namespace

// An exit code takes precedence over a signal; a kill by signal 9 reads like "signal 9 (Killed)"
// when strsignal knows the name.
std::string describe(const ExitStatus& status) {
  if (status.code) return "exit code " + std::to_string(*status.code);
  if (status.signal) {
    const char* name = ::strsignal(*status.signal);
    return "signal " + std::to_string(*status.signal) + (name ? std::string(" (") + name + ")" : "");
  }
  return "unknown exit status";
}

// With SIGPIPE ignored, writing to a child that closed its stdin makes write fail with EPIPE
// instead of ending this process. spawn sets SIGPIPE back to default in each child.
void ignore_sigpipe_process_wide() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

// ---------------------------------------------------------------------------
// Output buffers

std::optional<std::string> ChildProcess::OutputPipe::pop_line() {
  // `scanned` counts bytes after `start` that were already searched without finding a newline.
  // With 10 such bytes, the next call starts searching at start + 10 rather than rescanning. The
  // returned line excludes the '\n'.
  std::size_t newline = data.find('\n', start + scanned);
  if (newline == std::string::npos) {
    scanned = data.size() - start;
    return std::nullopt;
  }
  std::string line = data.substr(start, newline - start);
  start = newline + 1;
  scanned = 0;
  // Consumed bytes are erased only once there are over 64 KiB of them and they are more than half
  // the buffer. This keeps the cost of erasing proportional to the data read.
  if (start > 65536 && start > data.size() / 2) {
    data.erase(0, start);
    start = 0;
  }
  return line;
}

// Returns every unconsumed byte, including an unterminated last line, and empties the buffer; the
// descriptor and the ended flag are left alone.
std::string ChildProcess::OutputPipe::take_rest() {
  std::string rest = data.substr(start);
  data.clear();
  start = 0;
  scanned = 0;
  return rest;
}

// ---------------------------------------------------------------------------
// Spawning and ownership

Result<ChildProcess> ChildProcess::spawn(const ProcessOptions& launch) {
  // Problems that can be found in the parent are reported here as messages rather than as a child
  // that fails: an empty argv, NUL bytes, a bad environment, a missing working folder or an
  // unfound program.
  if (launch.argv.empty()) return fail("Failed to spawn a process: no program given");
  const std::string& program = launch.argv.front();
  auto failed = [&](const std::string& cause) { return fail("Failed to spawn " + program + ": " + cause); };

  for (const auto& arg : launch.argv) {
    if (holds_nul(arg)) return failed("an argument holds a NUL byte");
  }
  auto env = child_environment(launch);
  if (!env) return failed(env.error());

  if (launch.cwd) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder is accepted.
    if (::stat(launch.cwd->c_str(), &st) != 0) {
      return failed("working folder " + launch.cwd->string() + ": " + os_error(errno));
    }
    if (!S_ISDIR(st.st_mode)) return failed("working folder " + launch.cwd->string() + ": " + os_error(ENOTDIR));
  }

  int lookup_error = 0;
  auto path = find_program(program, *env, launch.cwd, lookup_error);
  if (!path) return failed(os_error(lookup_error));

  // Pipes are made only for streams in Pipe mode; the other Fd objects stay empty.
  Fd stdin_read, stdin_write, stdout_read, stdout_write, stderr_read, stderr_write;
  if (launch.stdin_mode == StdinMode::Pipe) {
    if (int err = make_pipe(stdin_read, stdin_write)) return failed(os_error(err));
  }
  if (launch.stdout_mode == OutputMode::Pipe) {
    if (int err = make_pipe(stdout_read, stdout_write)) return failed(os_error(err));
  }
  if (launch.stderr_mode == OutputMode::Pipe) {
    if (int err = make_pipe(stderr_read, stderr_write)) return failed(os_error(err));
  }

  // The file actions run in the child in the order added: the streams are placed, then the folder
  // is changed, then everything above 2 is closed. That last step also closes the original pipe
  // ends, which by then have been copied onto 0, 1 and 2.
  SpawnActions spawn_actions;
  auto& actions = spawn_actions.actions;
  auto& attributes = spawn_actions.attributes;
  int err = 0;
  if (launch.stdin_mode == StdinMode::Pipe) {
    err = posix_spawn_file_actions_adddup2(&actions, stdin_read.get(), STDIN_FILENO);
  } else {
    // Without a pipe, stdin is /dev/null, so a child never reads the parent's input.
    err = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (!err) err = place_output(actions, launch.stdout_mode, STDOUT_FILENO, stdout_write);
  if (!err) err = place_output(actions, launch.stderr_mode, STDERR_FILENO, stderr_write);
  if (!err && launch.cwd) err = posix_spawn_file_actions_addchdir_np(&actions, launch.cwd->c_str());
  // Descriptors other code opened without close-on-exec stay with us.
  if (!err) err = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  // SETSIGMASK with an empty set unblocks every signal in the child. SETSIGDEF puts SIGPIPE back
  // to default, because an ignored disposition survives exec. SETPGROUP with group 0 makes the
  // child leader of a new group whose id is its pid, which killpg in signal_group relies on.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (launch.own_process_group) flags |= POSIX_SPAWN_SETPGROUP;
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  if (!err) err = posix_spawnattr_setflags(&attributes, flags);
  if (!err) err = posix_spawnattr_setsigmask(&attributes, &no_signals);
  if (!err) err = posix_spawnattr_setsigdefault(&attributes, &default_signals);
  if (!err && launch.own_process_group) err = posix_spawnattr_setpgroup(&attributes, 0);
  if (err) return failed(os_error(err));

  std::vector<char*> argv_ptrs;
  // posix_spawn takes non-const pointers. These point into launch.argv and the env vector, which
  // both outlive the call.
  for (const auto& arg : launch.argv) argv_ptrs.push_back(const_cast<char*>(arg.c_str()));
  argv_ptrs.push_back(nullptr);
  std::vector<char*> env_ptrs;
  for (const auto& entry : *env) env_ptrs.push_back(const_cast<char*>(entry.c_str()));
  env_ptrs.push_back(nullptr);

  pid_t pid = -1;
  err = ::posix_spawn(&pid, path->c_str(), &actions, &attributes, argv_ptrs.data(), env_ptrs.data());
  if (err) return failed(os_error(err));

  ChildProcess child;
  child.program_ = program;
  child.pid_ = pid;
  child.own_group_ = launch.own_process_group;
  // Without a pidfd (the syscall fails), pidfd_ stays -1 and pump falls back to waking every
  // kExitPollFallbackMs to check for the exit.
  child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (child.pidfd_ < 0) child.pidfd_ = -1;
  // The parent keeps the write end of stdin and the read ends of the outputs. The child's ends
  // stay in the local Fd objects, which end with this call.
  child.stdin_fd_ = stdin_write.release();
  child.out_.fd = stdout_read.release();
  child.err_.fd = stderr_read.release();
  // A stream that was not piped has a negative descriptor, so it counts as ended from the start.
  child.out_.ended = child.out_.fd < 0;
  child.err_.ended = child.err_.fd < 0;
  // All parent ends are made non-blocking so that drain_into and the write loops return instead of
  // stalling.
  for (int fd : {child.stdin_fd_, child.out_.fd, child.err_.fd}) {
    if (fd >= 0) set_nonblocking(fd);
  }
  return child;
}

// The source is left with pid -1, closed descriptors and no status, so its destructor does
// nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : program_(std::move(other.program_)),
      pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      own_group_(other.own_group_),
      out_(std::exchange(other.out_, OutputPipe{})),
      err_(std::exchange(other.err_, OutputPipe{})),
      status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held before the move is killed and reaped first, as in the destructor.
    release();
    program_ = std::move(other.program_);
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    own_group_ = other.own_group_;
    out_ = std::exchange(other.out_, OutputPipe{});
    err_ = std::exchange(other.err_, OutputPipe{});
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() noexcept {
  // A child that has not been reaped is killed, its whole group when it has one, and reaped with a
  // blocking wait, so destruction does not leave a zombie. The descriptors are closed after that.
  if (pid_ > 0 && !status_) {
    signal_group(SIGKILL);
    reap(true);
  }
  close_fd(stdin_fd_);
  close_fd(out_.fd);
  close_fd(err_.fd);
  close_fd(pidfd_);
  pid_ = -1;
}

// ---------------------------------------------------------------------------
// Signals and exit

void ChildProcess::signal_group(int signo) {
  // Does nothing once the object holds no child.
  if (pid_ <= 0) return;
  // A group outlives its leader while anything in it runs, and its id is not
  // handed to another process meanwhile; a lone child is only signalled
  // before it has been reaped.
  if (own_group_) {
    ::killpg(pid_, signo);
  } else if (!status_) {
    ::kill(pid_, signo);
  }
}

void ChildProcess::terminate() { signal_group(SIGTERM); }
void ChildProcess::kill() { signal_group(SIGKILL); }

bool ChildProcess::reap(bool block) {
  // Once an exit has been seen the status is cached, and later calls return true without calling
  // waitpid again.
  if (status_) return true;
  if (pid_ <= 0) return false;
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // waitpid returns 0 with WNOHANG while the child still runs. Any other failure, such as the pid
  // having been reaped elsewhere, counts as an exit with an empty status.
  if (r == 0) return false;
  status_ = r == pid_ ? decode_wait_status(raw) : ExitStatus{};
  // The pidfd is only used to wait for the exit, so it is closed once the exit is known.
  close_fd(pidfd_);
  // What the child wrote before it exited is in the pipes by now; take it,
  // so that a wait followed by take_stdout() sees all of it.
  if (!out_.ended) out_.ended = !drain_into(out_.fd, out_.data);
  if (!err_.ended) err_.ended = !drain_into(err_.fd, err_.data);
  return true;
}

std::optional<ExitStatus> ChildProcess::try_wait() {
  // Never blocks; gives the status only if the child has already exited.
  reap(false);
  return status_;
}

ExitStatus ChildProcess::wait() {
  while (!reap(false)) pump(std::nullopt, true);
  return *status_;
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!reap(false)) {
    // The deadline is checked only after a reap attempt, so a child that has already exited is
    // reported even with a zero timeout.
    if (Clock::now() >= deadline) return std::nullopt;
    pump(deadline, true);
  }
  return status_;
}

bool ChildProcess::pump(std::optional<Clock::time_point> deadline, bool watch_exit, bool watch_stdin) {
  // Runs one poll over the open output pipes, the pidfd and stdin writability, at most four
  // entries. Only the output pipes are acted on here. An exit or a writable stdin just wakes the
  // caller, which then reaps or writes.
  pollfd fds[4];
  nfds_t count = 0;
  int out_slot = -1, err_slot = -1;
  if (!out_.ended) {
    out_slot = static_cast<int>(count);
    fds[count++] = {out_.fd, POLLIN, 0};
  }
  if (!err_.ended) {
    err_slot = static_cast<int>(count);
    fds[count++] = {err_.fd, POLLIN, 0};
  }
  watch_exit = watch_exit && !status_ && pid_ > 0;
  if (watch_exit && pidfd_ >= 0) fds[count++] = {pidfd_, POLLIN, 0};
  watch_stdin = watch_stdin && stdin_fd_ >= 0;
  if (watch_stdin) fds[count++] = {stdin_fd_, POLLOUT, 0};
  // There is nothing to wait for, so false tells the caller that pumping cannot make progress.
  // Watching an exit without a pidfd still goes on with zero descriptors, which makes poll a 10 ms
  // sleep.
  if (count == 0 && !watch_exit) return false;

  int timeout_ms = milliseconds_until(deadline);
  if (watch_exit && pidfd_ < 0 && (timeout_ms < 0 || timeout_ms > kExitPollFallbackMs)) {
    timeout_ms = kExitPollFallbackMs;
  }
  int ready = ::poll(fds, count, timeout_ms);
  // A timeout, or a poll error such as EINTR, still returns true; callers check their own
  // conditions again.
  if (ready <= 0) return true;
  // Any event counts, including POLLHUP or POLLERR, and drain_into then finds the end of file.
  if (out_slot >= 0 && fds[out_slot].revents) out_.ended = !drain_into(out_.fd, out_.data);
  if (err_slot >= 0 && fds[err_slot].revents) err_.ended = !drain_into(err_.fd, err_.data);
  return true;
}

// ---------------------------------------------------------------------------
// Standard streams

Status ChildProcess::write_stdin(std::string_view bytes) {
  // Blocks until every byte is written. While the pipe is full it pumps, waiting for stdin to
  // become writable and taking the child's output meanwhile, so a child that is blocked writing
  // its output does not stall this loop. Any other write error, such as EPIPE after the child
  // closed its stdin, ends with a failure.
  if (stdin_fd_ < 0) return fail("The stdin of " + program_ + " is not an open pipe");
  while (!bytes.empty()) {
    ssize_t n = ::write(stdin_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pump(std::nullopt, false, true);
      continue;
    }
    return fail("Failed to write to the stdin of " + program_ + ": " + os_error(errno));
  }
  return {};
}

// Closing the write end makes the child see end of file on its stdin.
void ChildProcess::close_stdin() { close_fd(stdin_fd_); }

std::optional<std::string> ChildProcess::read_line_from(OutputPipe& pipe, std::chrono::milliseconds timeout) {
  // Polls at least once even when the timeout is zero. A nullopt result means either a timeout or
  // the end of the stream; stdout_finished() tells the two apart.
  auto deadline = Clock::now() + timeout;
  bool polled = false;
  for (;;) {
    if (auto line = pipe.pop_line()) return line;
    if (pipe.ended) {
      // At the end of the stream, an unterminated tail is returned once as a last line.
      if (pipe.start < pipe.data.size()) return pipe.take_rest();
      return std::nullopt;
    }
    if (polled && Clock::now() >= deadline) return std::nullopt;
    pump(deadline, false);
    polled = true;
  }
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  return read_line_from(out_, timeout);
}

// True only when the pipe has ended and every byte has been handed out.
bool ChildProcess::stdout_finished() const { return out_.ended && out_.start == out_.data.size(); }

bool ChildProcess::read_lines(const LineCallback& on_line, std::chrono::milliseconds timeout) {
  // Each round hands out every complete line of stdout and then of stderr, and the tail of a
  // stream once it has ended. Returns true when both streams have ended and all their output was
  // delivered, or false when the timeout passes first.
  auto deadline = Clock::now() + timeout;
  bool polled = false;
  for (;;) {
    for (auto [pipe, stream] : {std::pair{&out_, OutputStream::Stdout}, std::pair{&err_, OutputStream::Stderr}}) {
      while (auto line = pipe->pop_line()) on_line(stream, *line);
      if (pipe->ended && pipe->start < pipe->data.size()) on_line(stream, pipe->take_rest());
    }
    if (out_.ended && err_.ended) return true;
    if (polled && Clock::now() >= deadline) return false;
    pump(deadline, false);
    polled = true;
  }
}

// These give the rest of the buffered output without pumping, so they see all of it only after the
// stream has ended or after reap has drained it.
std::string ChildProcess::take_stdout() { return out_.take_rest(); }
std::string ChildProcess::take_stderr() { return err_.take_rest(); }

// ---------------------------------------------------------------------------
// Whole runs

Result<ProcessOutput> run_to_completion(const ProcessOptions& launch, std::string stdin_data,
                                        std::optional<std::chrono::milliseconds> time_limit) {
  ProcessOptions piped = launch;
  // A stdin pipe is requested only when there is data to send; otherwise the launch's own stdin
  // mode is kept.
  if (!stdin_data.empty()) piped.stdin_mode = StdinMode::Pipe;
  auto spawned = ChildProcess::spawn(piped);
  if (!spawned) return tl::unexpected(spawned.error());
  ChildProcess& child = *spawned;

  std::optional<Clock::time_point> deadline;
  if (time_limit) deadline = Clock::now() + *time_limit;
  std::string_view pending = stdin_data;
  ProcessOutput output;
  std::optional<Clock::time_point> linger_until;

  for (;;) {
    // Writes as much as the pipe takes now. EAGAIN leaves the rest for after the next pump. Any
    // other error closes stdin and drops the remaining input, which also ends this loop.
    while (child.stdin_fd_ >= 0 && !pending.empty()) {
      ssize_t n = ::write(child.stdin_fd_, pending.data(), pending.size());
      if (n > 0) {
        pending.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        child.close_stdin();  // the child stopped reading; that is its business
      }
    }
    // Once all input is written, stdin is closed so the child sees end of file. When stdin was
    // never piped this does nothing.
    if (pending.empty()) child.close_stdin();

    // After the exit, output gets kOutputLingerAfterExit (250 ms) more to end. Without this limit,
    // a leftover process holding the pipes open would keep the loop waiting forever.
    if (child.reap(false) && !linger_until) linger_until = Clock::now() + kOutputLingerAfterExit;
    if (child.status_ && child.out_.ended && child.err_.ended) break;
    auto now = Clock::now();
    if (linger_until && now >= *linger_until) break;
    // The deadline acts once: the child is killed, timed_out is set, and the loop goes on so the
    // kill is reaped. From then on the deadline no longer limits the wait.
    if (deadline && !output.timed_out && now >= *deadline) {
      output.timed_out = true;
      child.kill();
      continue;
    }

    // The pump wakes at the earlier of the linger end and the deadline. With neither, it waits for
    // output, a writable stdin or the exit.
    std::optional<Clock::time_point> wake = linger_until;
    if (deadline && !output.timed_out && (!wake || *deadline < *wake)) wake = deadline;
    child.pump(wake, true, true);
  }

  // Both ways out of the loop need a successful reap, so status_ is set here.
  output.status = *child.status_;
  output.stdout_text = child.out_.take_rest();
  output.stderr_text = child.err_.take_rest();
  return output;
}

ExitStatus stop_gracefully(ChildProcess& child, std::chrono::milliseconds grace) {
  // A child that has already exited is returned at once, without being signalled.
  if (auto status = child.try_wait()) return *status;
  child.terminate();
  // Closing stdin along with SIGTERM also ends a child that stops at end of input. After `grace`
  // it is killed and waited for without a limit.
  child.close_stdin();
  if (auto status = child.wait_for(grace)) return *status;
  child.kill();
  return child.wait();
}

}  // namespace brelto::platform
