#pragma once
// One ordinary instance per user: the first launch listens on a Unix socket
// in a folder only its user can enter (in $XDG_RUNTIME_DIR); a later launch
// hands its arguments and working folder over that socket and ends. Both
// sides check that the peer runs as the same user, and a socket left by a
// process that died is taken over.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "platform/paths.hpp"

namespace brelto::platform {

// A second launch, as it reaches the running instance.
struct ForwardedLaunch {
  std::vector<std::string> args;  // program path first
  std::string cwd;
};

// The bytes a second launch sends, and their reader (the bytes come from
// another process: anything but a well-formed message is refused).
std::string encode_forwarded_launch(const ForwardedLaunch& launch);
Result<ForwardedLaunch> decode_forwarded_launch(std::string_view bytes);
inline constexpr std::size_t kMaxForwardedLaunchBytes = 1024 * 1024;

// `<XDG_RUNTIME_DIR>/com.brelto.app`, or, without a usable runtime folder,
// `/tmp/com.brelto.app-<uid>`.
std::filesystem::path instance_folder(const EnvLookup& env = process_environment());

class InstanceListener {
 public:
  using Handler = std::function<void(ForwardedLaunch)>;
  InstanceListener(int listen_fd, std::filesystem::path socket_path);
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  // Stops listening and removes the socket (when it is still ours).
  ~InstanceListener();

  // Hands every second launch to `handler`, on a thread of its own, one at a
  // time. Launches that came before start() wait in the socket's queue.
  void start(Handler handler);
  const std::filesystem::path& socket_path() const { return socket_path_; }

 private:
  void serve(const Handler& handler);

  int listen_fd_;
  int wake_fd_;
  std::filesystem::path socket_path_;
  std::uint64_t socket_inode_ = 0;
  std::thread thread_;
};

struct InstanceClaim {
  // True when a running instance took `launch`: this process ends now.
  bool forwarded = false;
  // Set when this process is the instance.
  std::unique_ptr<InstanceListener> listener;
};

// Either hands `launch` to the instance that listens in `folder`, or
// becomes that instance. Fails when the folder is not private to this user,
// or the running instance does not confirm (then the caller runs on alone).
Result<InstanceClaim> claim_single_instance(const std::filesystem::path& folder, const ForwardedLaunch& launch,
                                            std::chrono::milliseconds answer_limit = std::chrono::seconds(5));

}  // namespace brelto::platform
