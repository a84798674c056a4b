#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for the HTTP client's tests: each
// connection's request head is read and recorded, then the script answers
// it by hand, so a test can send any head, a slow or cut body, or reset the
// connection. Every connection gets its own thread; all are joined when
// the server goes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brelto::test_support {

struct LoopbackRequest {
  std::string method;
  std::string target;
  // Names in lower case.
  std::map<std::string, std::string> headers;
  // As many bytes as Content-Length names (none without it).
  std::string body;
};

class LoopbackConnection {
 public:
  LoopbackConnection(int fd, const std::atomic<bool>& stopping, LoopbackRequest request)
      : fd_(fd), stopping_(stopping), request_(std::move(request)) {}

  const LoopbackRequest& request() const { return request_; }

  // Sends bytes as they are; false once the client has gone.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // A whole response: status line, the headers as given, a blank line and
  // the body.
  bool respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
               std::string_view body = {}) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    return send(head) && send(body);
  }
  // Waits, ending early when the server stops.
  void pause(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Ends the connection with a TCP reset instead of an orderly close.
  void reset() {
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    reset_ = true;
  }
  bool was_reset() const { return reset_; }

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
  LoopbackRequest request_;
  bool reset_ = false;
};

class LoopbackHttpServer {
 public:
  using Script = std::function<void(LoopbackConnection&)>;

  explicit LoopbackHttpServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(listener_);
      throw std::runtime_error("bind on 127.0.0.1 failed");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackHttpServer() {
    stopping_ = true;
    acceptor_.join();
    for (auto& worker : workers_) worker.join();
    ::close(listener_);
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }

  std::vector<LoopbackRequest> requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    bool reset = false;
    if (const auto head_end = head.find("\r\n\r\n"); head_end != std::string::npos) {
      LoopbackRequest request = parse(head);
      request.body = head.substr(head_end + 4);
      const auto length = request.headers.find("content-length");
      const std::size_t wanted = length == request.headers.end() ? 0 : std::stoul(length->second);
      while (request.body.size() < wanted && !stopping_) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(got));
      }
      LoopbackConnection connection(fd, stopping_, std::move(request));
      {
        const std::lock_guard lock(mutex_);
        requests_.push_back(connection.request());
      }
      script_(connection);
      reset = connection.was_reset();
    }
    // An orderly end sends what is left first; a reset sends nothing more.
    if (!reset) ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }

  static LoopbackRequest parse(const std::string& head) {
    LoopbackRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const auto space = first.find(' ');
    request.method = first.substr(0, space);
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    std::size_t start = line_end + 2;
    while ((line_end = head.find("\r\n", start)) != std::string::npos && line_end > start) {
      const std::string line = head.substr(start, line_end - start);
      const auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request.headers[name] = value;
      start = line_end + 2;
    }
    return request;
  }

  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;  // touched by the acceptor only, then joined
  std::mutex mutex_;
  std::vector<LoopbackRequest> requests_;
};

}  // namespace brelto::test_support
