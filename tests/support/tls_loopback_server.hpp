/*
 * A test HTTPS peer in two parts. TestCertificates runs the openssl command once, in a temp folder
 * of its own, to make a CA and a server certificate signed by it. TlsLoopbackServer loads that
 * chain and key into one TLS context and binds an ephemeral loopback port. A worker thread then
 * serves connections in turn, each through handshake, head, script and reply, and records each
 * head for heads(), which copies them under the mutex. The destructor raises the stop flag and
 * joins the worker before it closes the listener and frees the context.
 */
#pragma once
// An HTTPS server on 127.0.0.1 for tests, with a throw-away CA made by the
// openssl command: the server's certificate names 127.0.0.1, "localhost"
// and "public.test" (a public host the tests' resolver stands in for), and a client trusts it through the CA file alone. Each
// connection's request head is handed to the script, whose bytes (a whole
// response) are sent back before the connection is closed. One connection
// at a time; the server stops with the object.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.hpp"

namespace brelto::test_support {

class TestCertificates {
 public:
  TestCertificates() : folder_("tls-ca") {
    const std::string dir = folder_.path().string();
    // The steps are chained with &&, so the first failing step ends the script, and their output
    // is thrown away: the exit status is the only signal. Both certificates are valid for two
    // days.
    const std::string script =
        "cd '" + dir + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=brelto-test-ca -keyout ca.key -out ca.pem "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1 && "
        "openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout server.key -out server.csr >/dev/null 2>&1 && "
        "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:public.test\\nbasicConstraints=CA:FALSE\\n' > server.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext "
        "-out server.pem >/dev/null 2>&1";
    // Nonzero when the shell could not run or any openssl step failed.
    if (std::system(script.c_str()) != 0) throw std::runtime_error("openssl could not make the test certificates");
  }
  std::filesystem::path ca_file() const { return folder_.path() / "ca.pem"; }
  std::filesystem::path cert_file() const { return folder_.path() / "server.pem"; }
  std::filesystem::path key_file() const { return folder_.path() / "server.key"; }

 private:
  // The files live only as long as this object, so a server must not outlive the certificates it
  // was built from.
  TempFolder folder_;
};

class TlsLoopbackServer {
 public:
  // The request head (request line and headers) in, the response bytes out.
  using Script = std::function<std::string(const std::string& head)>;

  TlsLoopbackServer(const TestCertificates& certificates, Script script) : script_(std::move(script)) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (context_ == nullptr ||
        SSL_CTX_use_certificate_chain_file(context_, certificates.cert_file().c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, certificates.key_file().c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("the test TLS context could not be set up");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address's port is zero from value-initialisation, so bind picks a free port and
    // getsockname reads it back.
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("bind on 127.0.0.1 failed");
    }
    port_ = ntohs(address.sin_port);
    // Started last, once the socket listens and the port is known.
    worker_ = std::thread([this] { serve(); });
  }
  ~TlsLoopbackServer() {
    // The worker sees the flag within one 50 ms poll. Joining before close keeps it from polling a
    // closed descriptor.
    stopping_ = true;
    worker_.join();
    ::close(listener_);
    SSL_CTX_free(context_);
  }
  TlsLoopbackServer(const TlsLoopbackServer&) = delete;
  TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> heads() {
    std::lock_guard hold(lock_);
    return heads_;
  }

  // A complete response with a Content-Length.
  static std::string response(int status, const std::string& body, const std::string& extra_headers = {}) {
    // Example: response(404, "no") gives "HTTP/1.1 404 Scripted\r\nContent-Length:
    // 2\r\nConnection: close\r\n\r\nno". Each extra header must end in "\r\n".
    return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extra_headers + "Connection: close\r\n\r\n" + body;
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd wait{listener_, POLLIN, 0};
      // A timeout or an error both just loop back to the stop check.
      if (::poll(&wait, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      SSL* tls = SSL_new(context_);
      SSL_set_fd(tls, fd);
      // A failed handshake records nothing and never calls the script.
      if (SSL_accept(tls) == 1) {
        std::string head;
        char buffer[4096];
        // Body bytes arriving in the same read stay in the head. A read that fails or ends early
        // leaves a partial head, which is still recorded and scripted.
        while (head.find("\r\n\r\n") == std::string::npos) {
          const int got = SSL_read(tls, buffer, sizeof buffer);
          if (got <= 0) break;
          head.append(buffer, static_cast<std::size_t>(got));
        }
        {
          std::lock_guard hold(lock_);
          heads_.push_back(head);
        }
        const std::string answer = script_(head);
        std::size_t sent = 0;
        while (sent < answer.size()) {
          // Written in pieces of at most 65,536 bytes, since SSL_write takes an int length.
          const int wrote = SSL_write(tls, answer.data() + sent, static_cast<int>(std::min<std::size_t>(answer.size() - sent, 1 << 16)));
          if (wrote <= 0) break;
          sent += static_cast<std::size_t>(wrote);
        }
        SSL_shutdown(tls);
      }
      // Freed and closed whether or not the handshake succeeded.
      SSL_free(tls);
      ::close(fd);
    }
  }

  Script script_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the destructor's thread writes it while the worker reads it.
  std::atomic<bool> stopping_{false};
  std::thread worker_;
  std::mutex lock_;
  std::vector<std::string> heads_;
};

}  // namespace brelto::test_support
