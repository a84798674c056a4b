#include "platform/output_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace brelto::platform {
namespace {

TEST(OutputLine, RepliesAreSplicedInAsTheyAre) {
  EXPECT_EQ(ok_reply_line("7", "null"), R"({"id":7,"ok":null})");
  EXPECT_EQ(ok_reply_line(R"("a-1")", R"([{"path":"x"}])"), R"({"id":"a-1","ok":[{"path":"x"}]})");
}

TEST(OutputLine, ALineOfManyMegabytesArrivesWholeThroughAPipe) {
  // A pipe holds far less than the line, so the writer is held up many
  // times by a reader that drains it in small pieces.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  std::string line(20u << 20, 'r');
  line.front() = '{';
  line.back() = '}';
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  });
  EXPECT_TRUE(write_line(ends[1], line));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  ASSERT_EQ(received.size(), line.size() + 1);
  EXPECT_EQ(received.back(), '\n');
  EXPECT_TRUE(std::string_view(received).substr(0, line.size()) == line);
}

TEST(OutputLine, AClosedChannelIsReportedNotRetriedForever) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  // Writing to a pipe nobody reads raises SIGPIPE unless it is ignored, as
  // the host does; the test ignores it the same way.
  auto previous = ::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(write_line(ends[1], "{\"id\":1}"));
  ::signal(SIGPIPE, previous);
  ::close(ends[1]);
}

}  // namespace
}  // namespace brelto::platform
