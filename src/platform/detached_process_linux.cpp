#include "platform/detached_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/atomic_file.hpp"

namespace brelto::platform {

namespace {

// In the grandchild: only async-signal-safe calls. Reports errno of a failed
// exec through `report` and ends.
[[noreturn]] void run_grandchild(char* const* argv, int report) {
  signal(SIGPIPE, SIG_DFL);
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  ::execvp(argv[0], argv);
  int err = errno;
  (void)!::write(report, &err, sizeof err);
  ::_exit(127);
}

}  // namespace

Status start_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return fail("no program to start");
  std::vector<std::string> owned = argv;
  std::vector<char*> raw;
  for (auto& arg : owned) raw.push_back(arg.data());
  raw.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(errno_text(errno));
  // Two forks: the grandchild is re-parented away from us at once, so it is
  // never our zombie and never in our process group.
  pid_t middle = ::fork();
  if (middle < 0) {
    int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(errno_text(err));
  }
  if (middle == 0) {
    ::close(report[0]);
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild < 0) {
      int err = errno;
      (void)!::write(report[1], &err, sizeof err);
      ::_exit(1);
    }
    if (grandchild == 0) run_grandchild(raw.data(), report[1]);
    ::_exit(0);
  }
  ::close(report[1]);
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The write end closes at a successful exec (close-on-exec) or carries
  // the exec's errno.
  int err = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) return fail(errno_text(err));
  return {};
}

}  // namespace brelto::platform
