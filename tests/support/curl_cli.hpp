#pragma once
// One HTTP request through the `curl` program, for tests that talk to a
// real peer (the WebDAV server, the S3 store) before or beside the app's
// own client: the status, the headers of the final response and the body.
//
//   CurlReply reply = run_curl({"-X", "PROPFIND", "-H", "Depth: 0", url});
//   CurlReply put = run_curl({url}, "bytes");      // a PUT of the bytes
//
// Throws std::runtime_error when curl gets no HTTP answer at all.
//
// Links against brelto_app (platform/process.hpp).

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

struct CurlReply {
  int status = 0;
  // The final response's header lines (after any "100 Continue").
  std::vector<std::string> headers;
  std::string body;

  // The value of the first header of that name (any case), without the
  // surrounding white space.
  std::optional<std::string> header(std::string_view name) const {
    const auto lower = [](std::string_view text) {
      std::string out(text);
      for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      return out;
    };
    const std::string wanted = lower(name);
    for (const auto& line : headers) {
      const auto colon = line.find(':');
      if (colon == std::string::npos || lower(std::string_view(line).substr(0, colon)) != wanted) continue;
      std::string value = line.substr(colon + 1);
      const auto first = value.find_first_not_of(" \t");
      const auto last = value.find_last_not_of(" \t");
      return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    }
    return std::nullopt;
  }
};

// Runs curl with `arguments` (the URL among them). With `upload`, its
// bytes are the request body, sent as with `-T` (a PUT unless `-X` says
// otherwise).
inline CurlReply run_curl(const std::vector<std::string>& arguments, std::optional<std::string_view> upload = {}) {
  TempFolder scratch("brelto-curl");
  // No "-H Expect:" to stop curl waiting for a 100: curl would sign that
  // header for S3 and the store refuse it.
  std::vector<std::string> argv{"curl", "-s", "-S", "--max-time", "60",
                                "-o", (scratch / "body").string(), "-D", (scratch / "head").string(),
                                "-w", "%{http_code}"};
  if (upload) {
    write_text_file(scratch / "upload", *upload);
    argv.push_back("-T");
    argv.push_back((scratch / "upload").string());
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::ProcessOptions launch;
  launch.argv = argv;
  auto result = platform::run_to_completion(launch, {}, std::chrono::milliseconds(90000));
  if (!result) throw std::runtime_error("curl could not be started: " + result.error());
  if (!result->status.success()) {
    throw std::runtime_error("curl failed (" + platform::describe(result->status) + "): " + result->stderr_text);
  }
  CurlReply reply;
  reply.status = std::stoi(result->stdout_text);
  reply.body = read_text_file(scratch / "body");
  // One block of lines per response; the last one is the final answer.
  const std::string head = read_text_file(scratch / "head");
  std::size_t start = 0;
  std::vector<std::string> block;
  while (start < head.size()) {
    auto end = head.find('\n', start);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    if (line.rfind("HTTP/", 0) == 0) {
      block.clear();
      continue;
    }
    block.push_back(std::move(line));
  }
  reply.headers = std::move(block);
  return reply;
}

}  // namespace brelto::test_support
