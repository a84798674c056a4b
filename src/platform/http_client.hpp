#pragma once
// A small blocking HTTP client (GET over http and https, the general
// request of the remote stores: any method, headers and a body), a
// streaming download, and host look-up through the system resolver.
//
// Every `http_get` builds its own connection and drops it afterwards
// (`http_send` keeps its connections open per thread for the next request
// to the same server). For `http_get` and `http_send`, nothing
// is followed or guessed on the caller's behalf: no redirects, no proxy
// (not even one named by the environment: it would decide itself where the
// connection goes), no other protocols. A request can be pinned to one
// address: the host name is not looked up, it still names the server in
// the Host header and for TLS, and a connection to any other address is
// refused.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "base/result.hpp"
#include "platform/web_url.hpp"

namespace brelto::platform {

// The host's addresses for TCP, in the resolver's order. "Failed to look up
// {}: {}" (host, the resolver's text).
Result<std::vector<IpAddress>> lookup_host(std::string_view host, std::uint16_t port);

struct HttpHeader {
  std::string name;
  // As received, surrounding spaces and tabs cut.
  std::string value;
};

struct HttpResponseHead {
  int status = 0;
  std::vector<HttpHeader> headers;

  // The first header of that name (ASCII case-insensitive).
  const std::string* header(std::string_view name) const;
};

struct HttpRequest {
  WebUrl url;  // http or https; the fragment is not sent
  std::vector<HttpHeader> headers;
  std::string user_agent;
  // The one address the connection may go to, instead of looking the host
  // up.
  std::optional<IpAddress> pinned_address;
  // Where the connection really goes, host and port both replaced (a test
  // sends a pinned request to its loopback server); it becomes the one
  // address allowed.
  struct ConnectTarget {
    IpAddress address;
    std::uint16_t port = 0;
  };
  std::optional<ConnectTarget> connect_to;

  std::chrono::milliseconds connect_timeout{5000};
  // From the start until the response head is complete.
  std::chrono::milliseconds head_timeout{15000};
  // The longest wait for the next bytes of the body.
  std::chrono::milliseconds read_timeout{15000};
  // A longer body ends the transfer (BodyTooLarge).
  std::size_t max_body_bytes = 64u << 20;
  // Asked once the head is complete: false ends the transfer there, with
  // the head and no body.
  std::function<bool(const HttpResponseHead&)> wants_body;

  // Any method of the token characters; HEAD reads no body. The body is
  // sent as it is, with no Content-Type added.
  std::string method = "GET";
  std::optional<std::string> body;
  // The whole exchange, body included; none for only the limits above.
  std::optional<std::chrono::milliseconds> total_timeout;
  // A longer body is cut at max_body_bytes and the rest left unread
  // (`truncated`), instead of failing.
  bool truncate_long_body = false;
  // The only CA certificates trusted instead of the system's (tests'
  // loopback servers); empty for the system's.
  std::string ca_file;
};

struct HttpResponse {
  HttpResponseHead head;
  std::string body;
  // False when `wants_body` declined it.
  bool body_read = true;
  // The body was cut at max_body_bytes (`truncate_long_body`).
  bool truncated = false;
};

enum class HttpFailure {
  Setup,         // the request could not be prepared
  Request,       // connection, TLS, sending, or the head (time limit included)
  BodyRead,      // the body after a complete head (time limit included)
  BodyTooLarge,  // the body grew past max_body_bytes
};

struct HttpError {
  HttpFailure kind;
  // What went wrong, for logs.
  std::string message;
};

tl::expected<HttpResponse, HttpError> http_get(const HttpRequest& request);

enum class HttpMethod { Get, Put, Delete, Head, Propfind, Mkcol };

// A request to a store the user configured, with the rules of `http_get`:
// no redirect followed, no proxy, http and https only. The URL is sent
// byte for byte as written (no "." or ".." segment resolved, nothing
// re-encoded), since a signature may cover it. No header is added beyond
// Host, Accept and, with a body, Content-Length: no Content-Type unless
// `headers` names one.
struct HttpSendRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<HttpHeader> headers;
  // Sent with PUT only.
  std::string_view body;
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{10000};
  // The whole exchange, body included.
  std::chrono::milliseconds time_limit{60000};
  // A longer response body ends the transfer (BodyTooLarge).
  std::size_t max_body_bytes = std::size_t{1} << 31;
};

tl::expected<HttpResponse, HttpError> http_send(const HttpSendRequest& request);

// An HTTP token (a method or a header name): one or more of the ASCII
// letters, digits and !#$%&'*+-.^_`|~.
bool is_http_token(std::string_view text);

// A download of a file the user's configuration names: unlike `http_get`
// the client's defaults stay (redirects followed up to a limit, proxies
// from the environment, the system's TLS setup); only http and https are
// spoken, on the first request and on every redirect.
struct HttpDownloadRequest {
  std::string url;
  std::string user_agent;
  // Sent on the first request and on every redirect.
  std::vector<HttpHeader> headers;
  std::chrono::milliseconds connect_timeout{20000};
  // The whole transfer, body included.
  std::chrono::milliseconds total_timeout{180000};
  long max_redirects = 10;
  // The largest piece handed to the writer at once.
  std::size_t chunk_bytes = 8192;
  // Redirects may lead only to https (no downgrade to http).
  bool https_redirects_only = false;
  // The only CA certificates trusted instead of the system's (tests'
  // loopback servers); empty for the system's.
  std::string ca_file;
  // Told the final response's head before any of its body.
  std::function<void(const HttpResponseHead&)> on_head;
};

// Takes the next piece of the body; 0, or an errno that ends the transfer
// (BodyRead).
using HttpChunkWriter = std::function<int(std::string_view chunk)>;

// Streams the body of the final response to `write_chunk` as it arrives,
// never holding it whole. Only a 2xx response's body is read: any other
// status comes back with its head and `body_read` false.
tl::expected<HttpResponse, HttpError> http_download(const HttpDownloadRequest& request,
                                                    const HttpChunkWriter& write_chunk);

}  // namespace brelto::platform
