/*
 * Tests http_download, which hands a response body to a caller-given writer in chunks instead of
 * keeping it, against the loopback server. The download helper routes every chunk into a Collected
 * record, so tests can check both the joined body and the size of each piece. A writer returns 0
 * to take a chunk; a nonzero result ends the transfer as a BodyRead failure. Redirect limits,
 * error statuses whose body is skipped, a body cut short and a non-web scheme are covered.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/http_client.hpp"
#include "support/loopback_http_server.hpp"

namespace brelto::platform {
namespace {

using test_support::LoopbackConnection;
using test_support::LoopbackHttpServer;

// Same form as the client tests' URL helper: loopback literal, server port, path.
std::string download_url(const LoopbackHttpServer& server, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

// Records what the writer saw; chunk_sizes lets a test check how the body was split.
struct Collected {
  std::string body;
  std::vector<std::size_t> chunk_sizes;
};

// max_redirects defaults to 10, the limit FollowsRedirectsUpToTheLimit works against.
tl::expected<HttpResponse, HttpError> download(const std::string& url, Collected& into, long max_redirects = 10) {
  HttpDownloadRequest request;
  request.url = url;
  request.user_agent = "brelto download test";
  request.max_redirects = max_redirects;
  return http_download(request, [&into](std::string_view chunk) {
    into.body.append(chunk);
    into.chunk_sizes.push_back(chunk.size());
    // 0 accepts the chunk; AWriterFailureAndACutBodyEndTheTransfer returns nonzero to stop the
    // transfer.
    return 0;
  });
}

TEST(HttpDownloadTest, StreamsTheBodyInPiecesOfAtMostTheChunkSize) {
  const std::string body(100000, 'z');
  LoopbackHttpServer server([&](LoopbackConnection& c) {
    c.respond(200, {{"Content-Length", std::to_string(body.size())}}, body);
  });
  Collected got;
  auto response = download(download_url(server, "/t.zip"), got);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->head.status, 200);
  EXPECT_TRUE(response->body_read);
  // The response body stays empty though body_read is true: the bytes went only to the writer.
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(got.body, body);
  EXPECT_GT(got.chunk_sizes.size(), 1u);
  // 100000 bytes in pieces of at most 8192 needs at least 13 calls; the test asks only for more
  // than one and none above 8192.
  for (auto size : got.chunk_sizes) EXPECT_LE(size, 8192u);
  EXPECT_EQ(server.requests().at(0).headers.at("user-agent"), "brelto download test");
}

TEST(HttpDownloadTest, FollowsRedirectsUpToTheLimit) {
  LoopbackHttpServer server([](LoopbackConnection& c) {
    const std::string& target = c.request().target;
    if (target == "/final") {
      c.respond(200, {{"Content-Length", "4"}}, "done");
    } else if (target.rfind("/hop", 0) == 0) {
      // substr(4) skips "/hop", so /hop3 gives 3 and redirects to /hop2, while /hop0 redirects to
      // /final.
      const int hop = std::stoi(target.substr(4));
      c.respond(302, {{"Location", hop == 0 ? "/final" : "/hop" + std::to_string(hop - 1)}, {"Content-Length", "0"}});
    } else {
      c.respond(404, {{"Content-Length", "0"}});
    }
  });
  // /hopN takes N + 1 redirects to reach /final: ten pass, eleven do not.
  Collected got;
  // /hop9 takes exactly ten redirects, the default limit, and succeeds.
  auto response = download(download_url(server, "/hop9"), got);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(got.body, "done");

  Collected too_far;
  auto refused = download(download_url(server, "/hop10"), too_far);
  ASSERT_FALSE(refused);
  // Exceeding the limit is a Request failure, and no byte from any hop reaches the writer.
  EXPECT_EQ(refused.error().kind, HttpFailure::Request);
  EXPECT_TRUE(too_far.body.empty());
}

TEST(HttpDownloadTest, AnErrorStatusComesBackWithoutItsBody) {
  for (int status : {404, 500}) {
    LoopbackHttpServer server([status](LoopbackConnection& c) {
      c.respond(status, {{"Content-Length", "9"}}, "not found");
    });
    Collected got;
    auto response = download(download_url(server, "/missing.zip"), got);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->head.status, status);
    // For 404 and 500 the writer is never called; the caller gets only the status, with body_read
    // false.
    EXPECT_FALSE(response->body_read);
    EXPECT_TRUE(got.body.empty());
  }
}

TEST(HttpDownloadTest, AWriterFailureAndACutBodyEndTheTransfer) {
  LoopbackHttpServer server([](LoopbackConnection& c) {
    if (c.request().target == "/cut") {
      // Promises 100000 bytes, sends five, then resets.
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\nshort");
      c.reset();
      return;
    }
    c.respond(200, {{"Content-Length", "5"}}, "hello");
  });
  HttpDownloadRequest request;
  request.url = download_url(server, "/ok");
  // ENOSPC stands for any nonzero writer result: the transfer stops at the first chunk and fails
  // with BodyRead.
  auto refused = http_download(request, [](std::string_view) { return ENOSPC; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpFailure::BodyRead);

  Collected got;
  auto cut = download(download_url(server, "/cut"), got);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, HttpFailure::BodyRead);
}

TEST(HttpDownloadTest, SpeaksOnlyHttpAndHttps) {
  Collected got;
  // A file URL is refused, so no local file content reaches the writer.
  auto refused = download("file:///etc/hostname", got);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(got.body.empty());
}

}  // namespace
}  // namespace brelto::platform
