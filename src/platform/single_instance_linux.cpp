/*
 * Carries out the one-instance-per-user handshake over a Unix stream socket. claim_single_instance
 * makes sure the folder is private, takes a lock file and tries to connect. A listener found there
 * gets the launch as JSON and must answer "ok\n"; when nobody listens, the leftover socket is
 * removed and this process binds and listens itself. The resulting InstanceListener runs serve on
 * its own thread, taking one peer at a time: it checks the peer's user, reads and decodes the
 * message, calls the handler and then acknowledges. An eventfd wakes that thread so the destructor
 * can stop it before removing the socket.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "log/log.hpp"

namespace brelto::platform {

namespace {

namespace fs = std::filesystem;
using LaunchJson = nlohmann::json;
using InstanceClock = std::chrono::steady_clock;

// The whole answer must equal these three bytes; anything else counts as no confirmation.
constexpr std::string_view kAck = "ok\n";
constexpr std::size_t kMaxForwardedArgs = 4096;
// How long the instance waits for a second launch to send its message.
constexpr std::chrono::milliseconds kReceiveLimit{5000};

// Clamped at zero, so once the deadline has passed poll gets an immediate timeout, never a
// negative one that would wait forever.
int ms_until(InstanceClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - InstanceClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// SO_PEERCRED reports the peer's credentials; comparing them with this process's effective uid
// refuses a peer of another user, and a failed query counts as another user.
bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::geteuid();
}

// Reads until end of file, `cap` bytes or the deadline; none on a timeout,
// an error or too much.
std::optional<std::string> read_all_until(int fd, std::size_t cap, InstanceClock::time_point deadline) {
  std::string data;
  char buffer[16384];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    // The wait is worked out again from the fixed deadline each time, so interrupted waits and
    // partial reads never stretch the overall limit; poll returning 0 means the deadline passed.
    int polled = ::poll(&ready, 1, ms_until(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return std::nullopt;
    // End of file comes from the sender shutting its write side, which ends the message.
    if (got == 0) return data;
    data.append(buffer, static_cast<std::size_t>(got));
    // The cap is checked after appending, so exactly cap bytes pass and one byte more fails.
    if (data.size() > cap) return std::nullopt;
  }
}

// The folder exists, is a real folder (not a link), is this user's and no
// one else may enter it.
Status ensure_private_folder(const fs::path& folder) {
  // EEXIST is accepted because the checks below then decide whether the existing entry is
  // acceptable.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("cannot create " + folder.string() + ": " + errno_text(errno));
  }
  struct stat info {};
  // lstat does not follow links, so a symlink at the path is not a directory and is refused.
  if (::lstat(folder.c_str(), &info) != 0) return fail("cannot read " + folder.string() + ": " + errno_text(errno));
  // Any group or other bit fails the check: a folder with mode 0750 gives 0750 & 077 = 050.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    return fail(folder.string() + " is not a folder private to this user");
  }
  return {};
}

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // sun_path must also hold the closing NUL, so on Linux, where it has 108 bytes, the path may
  // have at most 107 characters.
  if (text.size() >= sizeof address.sun_path) return fail("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

enum class Connect { Taken, Nobody, Failed };

// Sends `launch` to the instance behind `address` and waits for its
// confirmation.
Connect forward_to_instance(const sockaddr_un& address, const ForwardedLaunch& launch,
                            std::chrono::milliseconds answer_limit, std::string& why) {
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.is_open()) {
    why = errno_text(errno);
    return Connect::Failed;
  }
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // No socket file (ENOENT) and a socket file nobody listens on (ECONNREFUSED) both mean no
    // instance is running.
    if (errno == ECONNREFUSED || errno == ENOENT) return Connect::Nobody;
    why = errno_text(errno);
    return Connect::Failed;
  }
  if (!peer_is_same_user(fd.get())) {
    why = "the listening instance runs as another user";
    return Connect::Failed;
  }
  if (int err = write_all(fd.get(), encode_forwarded_launch(launch)); err != 0) {
    why = errno_text(err);
    return Connect::Failed;
  }
  ::shutdown(fd.get(), SHUT_WR);
  // The answer is capped at 64 bytes and must arrive within answer_limit.
  auto answer = read_all_until(fd.get(), 64, InstanceClock::now() + answer_limit);
  if (!answer || *answer != kAck) {
    why = "the running instance did not confirm the launch";
    return Connect::Failed;
  }
  return Connect::Taken;
}

}  // namespace

std::string encode_forwarded_launch(const ForwardedLaunch& launch) {
  LaunchJson message{{"args", launch.args}, {"cwd", launch.cwd}};
  // Compact output; invalid UTF-8 in an argument is replaced instead of throwing.
  return message.dump(-1, ' ', false, LaunchJson::error_handler_t::replace);
}

Result<ForwardedLaunch> decode_forwarded_launch(std::string_view bytes) {
  if (bytes.size() > kMaxForwardedLaunchBytes) return fail("a forwarded launch is too large");
  // Parsing without exceptions gives a discarded value on malformed input, which the next line
  // checks.
  LaunchJson message = LaunchJson::parse(bytes, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return fail("a forwarded launch is not a JSON object");
  auto args = message.find("args");
  auto cwd = message.find("cwd");
  if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) {
    return fail("a forwarded launch needs args and cwd");
  }
  // At most 4096 arguments, and each must be a string, or the whole message is refused.
  if (args->size() > kMaxForwardedArgs) return fail("a forwarded launch has too many arguments");
  ForwardedLaunch launch;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return fail("a forwarded launch's arguments are texts");
    launch.args.push_back(arg.get<std::string>());
  }
  launch.cwd = cwd->get<std::string>();
  return launch;
}

fs::path instance_folder(const EnvLookup& env) {
  // The runtime folder is used only when set, non-empty and absolute; otherwise the uid-suffixed
  // folder in /tmp, e.g. /tmp/com.brelto.app-1000 for uid 1000.
  if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && fs::path(*runtime).is_absolute()) {
    return fs::path(*runtime) / "com.brelto.app";
  }
  return fs::path("/tmp") / ("com.brelto.app-" + std::to_string(::geteuid()));
}

Result<InstanceClaim> claim_single_instance(const fs::path& folder, const ForwardedLaunch& launch,
                                            std::chrono::milliseconds answer_limit) {
  if (auto ready = ensure_private_folder(folder); !ready) return fail(std::move(ready).error());
  const fs::path socket_path = folder / "instance.sock";
  auto address = socket_address(socket_path);
  if (!address) return fail(std::move(address).error());

  // Launches that start together take turns here, so a stale socket is
  // removed only by the one that then binds in its place.
  FileDescriptor lock(::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.is_open()) return fail("cannot open the instance lock: " + errno_text(errno));
  if (int err = lock_file(lock.get(), true); err != 0) return fail("cannot lock the instance lock: " + errno_text(err));

  std::string why;
  // A failed hand-over is returned as an error and this process does not become the instance, so a
  // live instance that did not confirm is never replaced.
  switch (forward_to_instance(*address, launch, answer_limit, why)) {
    case Connect::Taken:
      return InstanceClaim{true, nullptr};
    case Connect::Failed:
      return fail("cannot reach the running instance: " + why);
    case Connect::Nobody:
      break;
  }
  // Whatever is left at the path is a socket nobody listens on.
  struct stat info {};
  // Anything other than a socket at the path is left alone and reported.
  if (::lstat(socket_path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) return fail(socket_path.string() + " is not a socket");
    if (::unlink(socket_path.c_str()) != 0) return fail("cannot remove the stale socket: " + errno_text(errno));
  }
  FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.is_open()) return fail("cannot create the instance socket: " + errno_text(errno));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return fail("cannot bind the instance socket: " + errno_text(errno));
  }
  // Up to 16 pending connections wait here until start() begins accepting.
  if (::listen(listener.get(), 16) != 0) return fail("cannot listen on the instance socket: " + errno_text(errno));
  // The listener takes ownership of the descriptor and closes it in its destructor.
  return InstanceClaim{false, std::make_unique<InstanceListener>(listener.release(), socket_path)};
}

// The eventfd is how serve is woken up; the socket's inode is recorded so the destructor can tell
// this socket from one a later instance bound at the same path.
InstanceListener::InstanceListener(int listen_fd, fs::path socket_path)
    : listen_fd_(listen_fd), wake_fd_(::eventfd(0, EFD_CLOEXEC)), socket_path_(std::move(socket_path)) {
  struct stat info {};
  if (::lstat(socket_path_.c_str(), &info) == 0) socket_inode_ = info.st_ino;
}

InstanceListener::~InstanceListener() {
  if (thread_.joinable()) {
    // Writing to the eventfd makes it readable, which ends serve's loop; joining before unlinking
    // and closing keeps the thread off closed descriptors.
    std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  // Only our own socket: a later instance may already have taken the name.
  struct stat info {};
  if (::lstat(socket_path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == socket_inode_) {
    ::unlink(socket_path_.c_str());
  }
  ::close(listen_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void InstanceListener::start(Handler handler) {
  // A second start while the thread runs is ignored, and its handler is dropped.
  if (thread_.joinable()) return;
  // The thread captures this, which stays valid because the destructor joins the thread first.
  thread_ = std::thread([this, handler = std::move(handler)] { serve(handler); });
}

void InstanceListener::serve(const Handler& handler) {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // Waits with no timeout on both the listening socket and the wake eventfd.
    int polled = ::poll(fds, 2, -1);
    if (polled < 0 && errno == EINTR) continue;
    // Waking up takes priority: once the eventfd is readable, serve returns even if a connection
    // is waiting.
    if (polled < 0 || fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    FileDescriptor peer(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
    // A failed accept is skipped and the loop waits again.
    if (!peer.is_open()) continue;
    if (!peer_is_same_user(peer.get())) {
      log::warn("brelto_lib", "Refused a launch handed over by another user");
      continue;
    }
    // A peer gets 5 seconds to send up to 1 MiB; a slow or oversized sender is dropped and its
    // connection closed without an answer.
    auto bytes = read_all_until(peer.get(), kMaxForwardedLaunchBytes, InstanceClock::now() + kReceiveLimit);
    if (!bytes) continue;
    auto launch = decode_forwarded_launch(*bytes);
    if (!launch) {
      log::warn("brelto_lib", "Refused a launch handed over: {}", launch.error());
      continue;
    }
    // The handler runs on this thread before the ack is written, so the second launch is confirmed
    // only after the handler returns, and the next peer waits until then.
    handler(std::move(*launch));
    (void)write_all(peer.get(), kAck);
  }
}

}  // namespace brelto::platform
