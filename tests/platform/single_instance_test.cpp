// One instance per user over a Unix socket: the first launch listens, a
// later one hands its arguments and folder over and is told to end; a
// socket left behind is taken over; a folder others may enter is refused;
// a message that is not a launch is refused.

#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "support/temp_folder.hpp"

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;

// Collects launches handed to the listener. The handler may run on another thread, so appends
// happen under the mutex and waiters are notified.
struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ForwardedLaunch> launches;

  InstanceListener::Handler handler() {
    return [this](ForwardedLaunch launch) {
      std::lock_guard lock(mutex);
      launches.push_back(std::move(launch));
      changed.notify_all();
    };
  }
};

TEST(SingleInstance, ASecondLaunchIsHandedToTheFirst) {
  test_support::TempFolder temp("brelto-instance");
  const fs::path folder = temp.path() / "com.brelto.app";
  // The first claim must listen rather than forward. lstat checks the mode without following
  // links, and the created folder must be 0700.
  auto first = claim_single_instance(folder, {{"/bin/brelto"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_FALSE(first->forwarded);
  ASSERT_TRUE(first->listener);
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  Received received;
  first->listener->start(received.handler());
  // The arguments include non-ASCII text and an empty string, and both must arrive unchanged.
  const ForwardedLaunch second{{"/bin/brelto", "notes/a.md", "Grüße.md", ""}, "/home/someone/work"};
  auto forwarded = claim_single_instance(folder, second);
  ASSERT_TRUE(forwarded) << forwarded.error();
  EXPECT_TRUE(forwarded->forwarded);
  EXPECT_FALSE(forwarded->listener);
  // The launch is checked right after the claim returns, without waiting on changed, so delivery
  // must be complete by the time a forwarded claim returns.
  std::lock_guard lock(received.mutex);
  ASSERT_EQ(received.launches.size(), 1u);
  EXPECT_EQ(received.launches[0].args, second.args);
  EXPECT_EQ(received.launches[0].cwd, second.cwd);
}

TEST(SingleInstance, TheSocketGoesWithTheInstanceAndASocketLeftBehindIsTakenOver) {
  test_support::TempFolder temp("brelto-instance");
  const fs::path folder = temp.path() / "run";
  {
    auto first = claim_single_instance(folder, {{"/bin/brelto"}, "/"});
    ASSERT_TRUE(first && first->listener);
    EXPECT_TRUE(fs::exists(folder / "instance.sock"));
  }
  EXPECT_FALSE(fs::exists(folder / "instance.sock"));

  // A process that died leaves its socket bound with nobody listening.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder / "instance.sock").string();
  // Copies the terminating NUL as well.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(folder / "instance.sock"));

  // The claim must take over the stale socket and then serve a later launch.
  auto claim = claim_single_instance(folder, {{"/bin/brelto"}, "/"});
  ASSERT_TRUE(claim) << claim.error();
  EXPECT_FALSE(claim->forwarded);
  Received received;
  claim->listener->start(received.handler());
  auto second = claim_single_instance(folder, {{"/bin/brelto", "x.md"}, "/tmp"});
  ASSERT_TRUE(second && second->forwarded);
}

TEST(SingleInstance, AFolderOthersMayEnterIsRefused) {
  test_support::TempFolder temp("brelto-instance");
  const fs::path open = temp.path() / "open";
  fs::create_directories(open);
  // 0755 lets other users enter, so the claim is refused with a message.
  fs::permissions(open, fs::perms(0755));
  auto claim = claim_single_instance(open, {{"/bin/brelto"}, "/"});
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.error().find("is not a folder private to this user"), std::string::npos) << claim.error();

  // A link to a private folder is not the folder itself.
  const fs::path real = temp.path() / "real";
  fs::create_directories(real);
  fs::permissions(real, fs::perms(0700));
  fs::create_symlink(real, temp.path() / "link");
  // The claim is refused even though the link's target is private.
  EXPECT_FALSE(claim_single_instance(temp.path() / "link", {{"/bin/brelto"}, "/"}));

  // Something else where the socket belongs is never removed.
  const fs::path taken = temp.path() / "taken";
  fs::create_directories(taken);
  fs::permissions(taken, fs::perms(0700));
  // A regular file sits where the socket would go. The claim fails and the file is kept.
  test_support::write_text_file(taken / "instance.sock", "not a socket");
  EXPECT_FALSE(claim_single_instance(taken, {{"/bin/brelto"}, "/"}));
  EXPECT_TRUE(fs::exists(taken / "instance.sock"));

  // Only root can chown. The claim is refused because the folder belongs to another uid, even
  // though its mode is 0700.
  if (::geteuid() == 0) {
    // A private folder of another user.
    const fs::path foreign = temp.path() / "foreign";
    fs::create_directories(foreign);
    fs::permissions(foreign, fs::perms(0700));
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(claim_single_instance(foreign, {{"/bin/brelto"}, "/"}));
  }
}

TEST(SingleInstance, TheRuntimeFolderIsUsedWhenItIsAbsolute) {
  // Builds a lookup that only answers XDG_RUNTIME_DIR. Unset, empty and relative values all fall
  // back to a /tmp folder named with the effective uid.
  auto env = [](std::optional<std::string> value) {
    return [value](std::string_view name) -> std::optional<std::string> {
      if (name == "XDG_RUNTIME_DIR") return value;
      return std::nullopt;
    };
  };
  EXPECT_EQ(instance_folder(env("/run/user/1000")), fs::path("/run/user/1000/com.brelto.app"));
  const fs::path fallback = fs::path("/tmp") / ("com.brelto.app-" + std::to_string(::geteuid()));
  EXPECT_EQ(instance_folder(env(std::nullopt)), fallback);
  EXPECT_EQ(instance_folder(env("")), fallback);
  EXPECT_EQ(instance_folder(env("relative/run")), fallback);
}

TEST(SingleInstance, OnlyAWellFormedLaunchIsRead) {
  const ForwardedLaunch launch{{"/bin/brelto", "a.md", "brelto://open?x=1"}, "/home/u"};
  // Encoding and then decoding must give back the same args and cwd.
  auto round = decode_forwarded_launch(encode_forwarded_launch(launch));
  ASSERT_TRUE(round) << round.error();
  EXPECT_EQ(round->args, launch.args);
  EXPECT_EQ(round->cwd, launch.cwd);

  // Bytes that are not UTF-8 travel as U+FFFD.
  auto lossy = decode_forwarded_launch(encode_forwarded_launch({{"bad\xff.md"}, "/"}));
  ASSERT_TRUE(lossy);
  EXPECT_EQ(lossy->args[0], "bad\xEF\xBF\xBD.md");

  // Refused: empty input, an array, a missing cwd, args that are not an array, a non-string
  // argument, a null cwd, and trailing text.
  for (std::string bad : {std::string(""), std::string("[]"), std::string("{\"args\":[\"a\"]}"),
                          std::string("{\"args\":\"a\",\"cwd\":\"/\"}"), std::string("{\"args\":[1],\"cwd\":\"/\"}"),
                          std::string("{\"args\":[],\"cwd\":null}"), std::string("{\"args\":[],\"cwd\":\"/\"} x")}) {
    EXPECT_FALSE(decode_forwarded_launch(bad)) << bad;
  }
  // One byte over kMaxForwardedLaunchBytes is refused even though it is only spaces.
  EXPECT_FALSE(decode_forwarded_launch(std::string(kMaxForwardedLaunchBytes + 1, ' ')));
}

}  // namespace
}  // namespace brelto::platform
