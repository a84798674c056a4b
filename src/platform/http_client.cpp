/*
 * Runs blocking HTTP transfers through libcurl's easy interface in three forms: http_get for one
 * request with an optional pinned or redirected-to address and a capped in-memory body,
 * http_download for a redirect-following GET that streams its body to a writer, and http_send for
 * a fixed set of methods on a handle kept per thread. Each form builds an HttpTransfer on its
 * stack and gives its address to curl's header, body, progress and socket callbacks, which record
 * the head and body and set flags such as declined, too_large, timed_out or address_refused. Once
 * curl_easy_perform returns, those flags, together with curl's code, decide whether the caller
 * gets a response or which kind of HttpError. http_get and http_send share the option setup and
 * this result sorting; http_download sets its own options and sorts its own results.
 */
#include "platform/http_client.hpp"

#include <curl/curl.h>
#include <fmt/core.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/text.hpp"

namespace brelto::platform {

namespace {

using HttpClock = std::chrono::steady_clock;

// The function-local static runs curl_global_init once per process, with thread-safe
// initialisation; a failure is remembered, so every later call answers false without trying again.
bool http_init_curl() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Only spaces and tabs are trimmed, the blanks allowed around a header value: "\t text/html "
// becomes "text/html".
std::string_view http_trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "[v6]" for an IPv6 address, as curl's host:port lists write it.
std::string bracketed_address(const IpAddress& address) {
  return address.v6 ? "[" + address.text() + "]" : address.text();
}

// Copies the address bytes in network order; IPv4 fills only the first 4 bytes, and any family
// other than IPv4 or IPv6 gives nullopt.
std::optional<IpAddress> ip_address_of(const sockaddr* address) {
  IpAddress out;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    std::memcpy(out.bytes.data(), &v4->sin_addr, 4);
    return out;
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    out.v6 = true;
    std::memcpy(out.bytes.data(), &v6->sin6_addr, 16);
    return out;
  }
  return std::nullopt;
}

// One transfer's state, shared with curl's callbacks.
struct HttpTransfer {
  // A reference, so the request must outlive the transfer and every callback that reads it.
  const HttpRequest& request;
  // When set, http_open_socket refuses each connection to any other address.
  std::optional<IpAddress> allowed_address;
  HttpResponse response;
  HttpResponseHead pending;  // the head being read
  bool head_done = false;
  // A redirect head is skipped, the head of the response it leads to kept.
  bool follow_redirects = false;
  // Set only by http_download; the other forms keep the body in response.body instead.
  const HttpChunkWriter* chunk_writer = nullptr;
  int write_error = 0;
  bool declined = false;
  bool too_large = false;
  bool timed_out = false;
  bool address_refused = false;
  HttpClock::time_point start = HttpClock::now();
  // Stamped again when the head completes and after each body piece is kept; the read timeout
  // counts from it.
  HttpClock::time_point last_data = start;
};

// Header lines of every head curl reads; an interim (1xx) head is dropped,
// lines after the final head (trailers) are ignored.
std::size_t http_on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  const std::size_t length = size * count;
  // Once the final head is stored, any later line (a trailer) is accepted unread; returning length
  // tells curl the line was taken, and any other value aborts the transfer.
  if (transfer.head_done) return length;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  HttpResponseHead& head = transfer.pending;
  // A blank line ends a head.
  if (line.empty()) {
    // An interim head such as 100 Continue is dropped, and the next status line starts the real
    // one.
    if (head.status >= 100 && head.status < 200) {
      head = {};
      return length;
    }
    // A 3xx without a Location header is not skipped, so it becomes the final head.
    if (transfer.follow_redirects && head.status >= 300 && head.status < 400 && head.header("Location") != nullptr) {
      head = {};
      return length;
    }
    transfer.response.head = std::move(head);
    transfer.head_done = true;
    transfer.last_data = HttpClock::now();
    // Returning 0 here makes curl abort; declined lets the caller hand back the head as a response
    // instead of a failure.
    if (transfer.request.wants_body && !transfer.request.wants_body(transfer.response.head)) {
      transfer.declined = true;
      return 0;
    }
    return length;
  }
  // The three characters after the first space become the status, and any non-digit drives it
  // below zero, giving 0: "HTTP/1.1 204 No Content" gives 204, while "2x4" gives (2·10 − 1000)·10
  // + 4 = −9996, so 0. The size check makes sure those three characters exist.
  if (line.substr(0, 5) == "HTTP/") {
    head = {};
    const auto space = line.find(' ');
    if (space != std::string_view::npos && line.size() >= space + 4) {
      int status = 0;
      for (char c : line.substr(space + 1, 3)) status = is_ascii_digit(c) ? status * 10 + (c - '0') : -1000;
      head.status = status < 0 ? 0 : status;
    }
    return length;
  }
  // A folded continuation line is joined to the previous header's value with one space; with no
  // header yet it falls through to the colon parse.
  if ((line.front() == ' ' || line.front() == '\t') && !head.headers.empty()) {
    auto& value = head.headers.back().value;
    value += ' ';
    value += http_trim_blanks(line);
    return length;
  }
  const auto colon = line.find(':');
  // Lines without a colon are dropped.
  if (colon == std::string_view::npos) return length;
  // Names are kept as sent; header() matches them without regard to case.
  head.headers.push_back({std::string(line.substr(0, colon)), std::string(http_trim_blanks(line.substr(colon + 1)))});
  return length;
}

std::size_t http_on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  const std::size_t length = size * count;
  auto& body = transfer.response.body;
  // Written as a subtraction so size plus length cannot overflow; the body never exceeds
  // max_body_bytes. With max 10, 8 bytes kept and a 5-byte piece: 5 > 2, so truncation appends 2
  // bytes and returning 0 ends the transfer.
  if (length > transfer.request.max_body_bytes - body.size()) {
    if (transfer.request.truncate_long_body) {
      body.append(data, transfer.request.max_body_bytes - body.size());
      transfer.response.truncated = true;
      return 0;
    }
    transfer.too_large = true;
    return 0;
  }
  body.append(data, length);
  transfer.last_data = HttpClock::now();
  return length;
}

// Each piece goes straight to the caller's writer and is not kept; a nonzero result is stored as
// an errno-style code, and returning 0 makes curl abort.
std::size_t http_on_download_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  const std::size_t length = size * count;
  if (int err = (*transfer.chunk_writer)(std::string_view(data, length))) {
    transfer.write_error = err;
    return 0;
  }
  return length;
}

// Called by curl about once a second and whenever data moves: the time
// limits of the head and of each wait for body bytes.
int http_on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Only http_get and http_send install this callback. Before the head, the wait counts from start
  // against head_timeout; after it, from last_data against read_timeout. A nonzero return makes
  // curl abort the transfer.
  auto& transfer = *static_cast<HttpTransfer*>(user);
  const auto now = HttpClock::now();
  const bool late = transfer.head_done ? now - transfer.last_data > transfer.request.read_timeout
                                       : now - transfer.start > transfer.request.head_timeout;
  if (late) transfer.timed_out = true;
  return late ? 1 : 0;
}

// Every connection curl opens: only to the allowed address when there is
// one, and never inherited by child processes.
curl_socket_t http_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  // Only ordinary connection sockets are opened; curl gets CURL_SOCKET_BAD for any other purpose.
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  if (transfer.allowed_address) {
    const auto target = ip_address_of(&address->addr);
    // An address of an unknown family is refused as well; the flag lets the result name the pin as
    // the cause.
    if (!target || *target != *transfer.allowed_address) {
      transfer.address_refused = true;
      return CURL_SOCKET_BAD;
    }
  }
  // SOCK_CLOEXEC is ORed into the socket type, so the descriptor closes on exec.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

struct CurlHandleCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleCleanup>;
using CurlList = std::unique_ptr<curl_slist, CurlListCleanup>;

// curl_slist_append returns the head of the grown list, which is the same node when the list was
// not empty, or null with the old list left intact. Releasing before reset keeps reset from
// freeing a node that grown still holds.
bool curl_list_append(CurlList& list, const std::string& item) {
  curl_slist* grown = curl_slist_append(list.get(), item.c_str());
  if (grown == nullptr) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

HttpError http_failure(HttpFailure kind, std::string message) { return HttpError{kind, std::move(message)}; }

// What `http_get` and `http_send` share of a transfer: http and https only,
// no redirect followed, no proxy (not even the environment's), the
// connection time limit, and the callbacks that read the head, the body
// and the time limits into `transfer`.
bool http_set_plain_transfer(CURL* h, HttpTransfer& transfer, char* error_text,
                             std::chrono::milliseconds connect_timeout, const std::string& user_agent,
                             const CurlList& headers) {
  bool set = true;
  // After the first failed setopt the rest are skipped and set stays false, so the caller reports
  // one setup error.
  const auto opt = [&](CURLoption option, auto value) { set = set && curl_easy_setopt(h, option, value) == CURLE_OK; };
  opt(CURLOPT_PROTOCOLS_STR, "http,https");
  opt(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  opt(CURLOPT_FOLLOWLOCATION, 0L);
  // An empty proxy together with NOPROXY "*" keeps curl from taking a proxy from environment
  // variables.
  opt(CURLOPT_PROXY, "");
  opt(CURLOPT_NOPROXY, "*");
  // Keeps curl from using signals for its timeouts, which a multi-threaded process needs.
  opt(CURLOPT_NOSIGNAL, 1L);
  // curl writes into error_text during perform, so the buffer must outlive the transfer.
  opt(CURLOPT_ERRORBUFFER, error_text);
  opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
  if (!user_agent.empty()) opt(CURLOPT_USERAGENT, user_agent.c_str());
  if (headers) opt(CURLOPT_HTTPHEADER, headers.get());
  opt(CURLOPT_OPENSOCKETFUNCTION, &http_open_socket);
  opt(CURLOPT_OPENSOCKETDATA, &transfer);
  opt(CURLOPT_HEADERFUNCTION, &http_on_header);
  opt(CURLOPT_HEADERDATA, &transfer);
  opt(CURLOPT_WRITEFUNCTION, &http_on_body);
  opt(CURLOPT_WRITEDATA, &transfer);
  // curl calls the progress callback only when NOPROGRESS is 0.
  opt(CURLOPT_NOPROGRESS, 0L);
  opt(CURLOPT_XFERINFOFUNCTION, &http_on_progress);
  opt(CURLOPT_XFERINFODATA, &transfer);
  return set;
}

// Runs a transfer set up by `http_set_plain_transfer` and tells its
// failures apart.
tl::expected<HttpResponse, HttpError> http_perform_plain(CURL* h, HttpTransfer& transfer, const char* error_text) {
  // Restarted here so time spent on setup does not count against head_timeout.
  transfer.start = HttpClock::now();
  const CURLcode rc = curl_easy_perform(h);
  // curl's detailed error buffer is preferred to the generic text for the code.
  const std::string reason = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(rc));
  if (rc == CURLE_OK && transfer.head_done) return std::move(transfer.response);
  // Order matters: a truncated or declined body makes curl report a write error, yet both are
  // answered as responses. A declined response keeps only its head.
  if (transfer.response.truncated) return std::move(transfer.response);
  if (transfer.declined) {
    transfer.response.body.clear();
    transfer.response.body_read = false;
    return std::move(transfer.response);
  }
  if (transfer.too_large) {
    return tl::unexpected(http_failure(HttpFailure::BodyTooLarge,
                                       fmt::format("body larger than {} bytes", transfer.request.max_body_bytes)));
  }
  // Failures after the head count as body reads; before it, a timeout is reported ahead of a
  // refused address.
  if (transfer.head_done) {
    return tl::unexpected(
        http_failure(HttpFailure::BodyRead, transfer.timed_out ? "timed out waiting for the body" : reason));
  }
  if (transfer.timed_out) {
    return tl::unexpected(http_failure(HttpFailure::Request, "timed out waiting for the response"));
  }
  if (transfer.address_refused) {
    return tl::unexpected(http_failure(HttpFailure::Request, "connection to an address other than the pinned one"));
  }
  return tl::unexpected(http_failure(HttpFailure::Request, rc == CURLE_OK ? "no response" : reason));
}

}  // namespace

// Accepts the HTTP token characters (letters, digits and the listed marks), so "PROPFIND" passes
// while "GET " fails on its space; an empty text is not a token.
bool is_http_token(std::string_view text) {
  constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || marks.find(c) != std::string_view::npos;
  });
}

// Returns the first header whose name matches without regard to case, so with duplicate headers
// the earlier one wins.
const std::string* HttpResponseHead::header(std::string_view name) const {
  for (const auto& header : headers) {
    if (equals_ascii_case_insensitive(header.name, name)) return &header.value;
  }
  return nullptr;
}

// Asks for TCP stream addresses of both families; EAI_SYSTEM is reported through errno. Entries of
// other families are skipped, so success can still give an empty list, in the order getaddrinfo
// returns.
Result<std::vector<IpAddress>> lookup_host(std::string_view host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string name(host);
  const int rc = ::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) {
    const char* reason = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
    return fail(fmt::format("Failed to look up {}: {}", name, reason));
  }
  std::vector<IpAddress> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (auto address = ip_address_of(entry->ai_addr)) addresses.push_back(*address);
  }
  ::freeaddrinfo(found);
  return addresses;
}

tl::expected<HttpResponse, HttpError> http_get(const HttpRequest& request) {
  if (!request.url.is_http()) return tl::unexpected(http_failure(HttpFailure::Setup, "not an http or https URL"));
  if (!http_init_curl()) return tl::unexpected(http_failure(HttpFailure::Setup, "curl could not be initialised"));
  CurlHandle handle(curl_easy_init());
  if (!handle) return tl::unexpected(http_failure(HttpFailure::Setup, "curl could not be initialised"));

  HttpTransfer transfer{request, std::nullopt, {}, {}};
  // The connect_to address, when given, takes the place of pinned_address for the socket check.
  if (request.connect_to) {
    transfer.allowed_address = request.connect_to->address;
  } else {
    transfer.allowed_address = request.pinned_address;
  }

  WebUrl target = request.url;
  target.fragment.reset();
  const std::string url = target.href();
  const std::uint16_t port = *target.effective_port();
  // A host written as an address is never looked up; for a name the pin
  // goes into curl's own table (with and without a trailing dot, which
  // curl may drop).
  const std::string& host = target.host;
  CurlList resolve;
  CurlList connect_to;
  CurlList headers;
  bool lists_ok = true;
  // A pin becomes a CURLOPT_RESOLVE entry "name:port:address", for example "name:443:[v6
  // address]". A host ending in a dot gets a second entry without the dot.
  if (request.pinned_address && !parse_ip_address(host)) {
    lists_ok = lists_ok && curl_list_append(resolve, fmt::format("{}:{}:{}", host, port,
                                                                 bracketed_address(*request.pinned_address)));
    if (host.size() > 1 && host.back() == '.') {
      lists_ok = lists_ok && curl_list_append(resolve, fmt::format("{}:{}:{}", host.substr(0, host.size() - 1), port,
                                                                   bracketed_address(*request.pinned_address)));
    }
  }
  // Empty source host and port in "::address:port" make the entry match every request, so curl
  // connects there while the URL's host is still the one it names.
  if (request.connect_to) {
    lists_ok =
        lists_ok && curl_list_append(connect_to, fmt::format("::{}:{}", bracketed_address(request.connect_to->address),
                                                             request.connect_to->port));
  }
  for (const auto& header : request.headers) {
    // "name;" is curl's way to send a header with an empty value.
    lists_ok = lists_ok && curl_list_append(headers, header.value.empty() ? header.name + ";"
                                                                          : header.name + ": " + header.value);
  }
  // Any failed append fails the whole request before curl is touched.
  if (!lists_ok) return tl::unexpected(http_failure(HttpFailure::Setup, "out of memory"));
  if (!is_http_token(request.method)) return tl::unexpected(http_failure(HttpFailure::Setup, "not an HTTP method"));

  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  bool set = true;
  const auto opt = [&](CURLoption option, auto value) { set = set && curl_easy_setopt(h, option, value) == CURLE_OK; };
  opt(CURLOPT_URL, url.c_str());
  // HEAD sends no body; with a body, POSTFIELDS makes a POST, and CUSTOMREQUEST renames it for
  // another method; with no body a GET is renamed the same way, for example to DELETE.
  if (request.method == "HEAD") {
    opt(CURLOPT_NOBODY, 1L);
  } else if (request.body) {
    opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    // POSTFIELDS points into request.body, which must stay alive until perform returns.
    opt(CURLOPT_POSTFIELDS, request.body->data());
    if (request.method != "POST") opt(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else {
    opt(CURLOPT_HTTPGET, 1L);
    if (request.method != "GET") opt(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // An optional bound on the whole transfer, on top of the head and read timeouts the progress
  // callback enforces.
  if (request.total_timeout) opt(CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout->count()));
  if (!request.ca_file.empty()) opt(CURLOPT_CAINFO, request.ca_file.c_str());
  if (resolve) opt(CURLOPT_RESOLVE, resolve.get());
  if (connect_to) opt(CURLOPT_CONNECT_TO, connect_to.get());
  set = set && http_set_plain_transfer(h, transfer, error_text, request.connect_timeout, request.user_agent, headers);
  if (!set) return tl::unexpected(http_failure(HttpFailure::Setup, "curl refused an option"));
  return http_perform_plain(h, transfer, error_text);
}

tl::expected<HttpResponse, HttpError> http_download(const HttpDownloadRequest& request,
                                                    const HttpChunkWriter& write_chunk) {
  if (!http_init_curl()) return tl::unexpected(http_failure(HttpFailure::Setup, "curl could not be initialised"));
  CurlHandle handle(curl_easy_init());
  if (!handle) return tl::unexpected(http_failure(HttpFailure::Setup, "curl could not be initialised"));

  // The shared header reader asks the request whether the body is wanted.
  HttpRequest head_rules;
  // on_head sees each head the reader keeps, and only a 2xx status lets the body stream; anything
  // else comes back declined, with body_read false.
  head_rules.wants_body = [&request](const HttpResponseHead& head) {
    if (request.on_head) request.on_head(head);
    return head.status >= 200 && head.status < 300;
  };
  // transfer refers to head_rules, which is declared first so it outlives it.
  HttpTransfer transfer{head_rules, std::nullopt, {}, {}};
  // Makes the header reader skip redirect heads, so the redirect target's head is the one judged.
  transfer.follow_redirects = true;
  transfer.chunk_writer = &write_chunk;

  CurlList headers;
  for (const auto& header : request.headers) {
    // Unlike http_get, an empty value is sent as "name: " without curl's "name;" form.
    if (!curl_list_append(headers, header.name + ": " + header.value)) {
      return tl::unexpected(http_failure(HttpFailure::Setup, "out of memory"));
    }
  }

  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  bool set = true;
  const auto opt = [&](CURLoption option, auto value) { set = set && curl_easy_setopt(h, option, value) == CURLE_OK; };
  opt(CURLOPT_URL, request.url.c_str());
  opt(CURLOPT_HTTPGET, 1L);
  opt(CURLOPT_PROTOCOLS_STR, "http,https");
  // With https_redirects_only, curl follows a redirect only to an https URL.
  opt(CURLOPT_REDIR_PROTOCOLS_STR, request.https_redirects_only ? "https" : "http,https");
  opt(CURLOPT_FOLLOWLOCATION, 1L);
  if (headers) opt(CURLOPT_HTTPHEADER, headers.get());
  opt(CURLOPT_MAXREDIRS, request.max_redirects);
  if (!request.ca_file.empty()) opt(CURLOPT_CAINFO, request.ca_file.c_str());
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_ERRORBUFFER, error_text);
  opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  opt(CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  // Sets the size curl aims for in each piece handed to the writer.
  opt(CURLOPT_BUFFERSIZE, static_cast<long>(request.chunk_bytes));
  if (!request.user_agent.empty()) opt(CURLOPT_USERAGENT, request.user_agent.c_str());
  opt(CURLOPT_OPENSOCKETFUNCTION, &http_open_socket);
  opt(CURLOPT_OPENSOCKETDATA, &transfer);
  opt(CURLOPT_HEADERFUNCTION, &http_on_header);
  opt(CURLOPT_HEADERDATA, &transfer);
  opt(CURLOPT_WRITEFUNCTION, &http_on_download_body);
  opt(CURLOPT_WRITEDATA, &transfer);
  if (!set) return tl::unexpected(http_failure(HttpFailure::Setup, "curl refused an option"));

  const CURLcode rc = curl_easy_perform(h);
  const std::string reason = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(rc));
  if (rc == CURLE_OK && transfer.head_done) return std::move(transfer.response);
  if (transfer.declined) {
    transfer.response.body_read = false;
    return std::move(transfer.response);
  }
  if (transfer.write_error != 0) {
    // The stored code is read as an errno value, so for example ENOSPC becomes its system message.
    return tl::unexpected(http_failure(HttpFailure::BodyRead, "could not keep the body: " + std::system_category().message(transfer.write_error)));
  }
  if (transfer.head_done) return tl::unexpected(http_failure(HttpFailure::BodyRead, reason));
  return tl::unexpected(http_failure(HttpFailure::Request, rc == CURLE_OK ? "no response" : reason));
}

}  // namespace brelto::platform

namespace brelto::platform {

namespace {

// The body of a request, handed to curl piece by piece; curl rewinds it
// when it sends the request again over a fresh connection.
struct HttpUpload {
  // A view, so the caller's body must outlive the transfer.
  std::string_view body;
  std::size_t offset = 0;
};

std::size_t http_on_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& upload = *static_cast<HttpUpload*>(user);
  // Copies as much as curl's buffer holds; returning 0 at the end tells curl the body is complete.
  // A 10-byte body with a 4-byte buffer goes out as 4, 4, 2, then 0.
  const std::size_t length = std::min(size * count, upload.body.size() - upload.offset);
  std::memcpy(buffer, upload.body.data() + upload.offset, length);
  upload.offset += length;
  return length;
}

int http_on_upload_seek(void* user, curl_off_t offset, int origin) {
  auto& upload = *static_cast<HttpUpload*>(user);
  // Only absolute seeks within the body are allowed; an offset equal to the size leaves nothing to
  // send.
  if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > upload.body.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  upload.offset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// One handle per thread for `http_send`, reset before each request: its
// connections stay open between the requests of a sync pass.
struct HttpSendHandle {
  // curl_easy_init may give null; http_send checks for that through http_send_handle.
  CurlHandle handle{curl_easy_init()};
};

CURL* http_send_handle() {
  // thread_local gives each thread its own handle, so no lock is needed; curl_easy_reset clears
  // the options of the last request but keeps its live connections.
  thread_local HttpSendHandle kept;
  if (kept.handle) curl_easy_reset(kept.handle.get());
  return kept.handle.get();
}

// Refuses CR, LF and NUL in a name or value and a colon in the name, so one header cannot add
// lines or become another header; an empty name is refused too.
bool http_send_header_allowed(const HttpHeader& header) {
  const auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  return !header.name.empty() && std::none_of(header.name.begin(), header.name.end(), bad) &&
         std::none_of(header.value.begin(), header.value.end(), bad) && header.name.find(':') == std::string::npos;
}

}  // namespace

tl::expected<HttpResponse, HttpError> http_send(const HttpSendRequest& request) {
  if (!request.url.starts_with("http://") && !request.url.starts_with("https://")) {
    return tl::unexpected(http_failure(HttpFailure::Setup, "not an http or https URL"));
  }
  if (!http_init_curl()) return tl::unexpected(http_failure(HttpFailure::Setup, "curl could not be initialised"));
  CURL* h = http_send_handle();
  if (h == nullptr) return tl::unexpected(http_failure(HttpFailure::Setup, "curl could not be initialised"));

  // The shared callbacks read their limits from a request of `http_get`'s
  // form: the whole time limit for the head and for every wait for bytes.
  HttpRequest rules;
  // With a 30 s time_limit, 30 s bounds the head, each wait for body bytes and, through
  // CURLOPT_TIMEOUT_MS, the whole transfer.
  rules.head_timeout = request.time_limit;
  rules.read_timeout = request.time_limit;
  rules.max_body_bytes = request.max_body_bytes;
  // No pinned address, so the socket callback only adds close-on-exec.
  HttpTransfer transfer{rules, std::nullopt, {}, {}};
  HttpUpload upload{request.body};

  CurlList headers;
  bool lists_ok = true;
  for (const auto& header : request.headers) {
    if (!http_send_header_allowed(header)) {
      return tl::unexpected(http_failure(HttpFailure::Setup, "a header holds a line break or no name"));
    }
    lists_ok = lists_ok && curl_list_append(headers, header.name + ": " + header.value);
  }
  const bool put = request.method == HttpMethod::Put;
  // curl would otherwise wait for a "100 Continue" before a larger body.
  if (put) lists_ok = lists_ok && curl_list_append(headers, "Expect:");
  if (!lists_ok) return tl::unexpected(http_failure(HttpFailure::Setup, "out of memory"));

  char error_text[CURL_ERROR_SIZE] = {};
  bool set = true;
  const auto opt = [&](CURLoption option, auto value) { set = set && curl_easy_setopt(h, option, value) == CURLE_OK; };
  opt(CURLOPT_URL, request.url.c_str());
  // curl sends the path as written, without folding "/./" or "/../" segments.
  opt(CURLOPT_PATH_AS_IS, 1L);
  switch (request.method) {
    case HttpMethod::Get:
      opt(CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::Head:
      opt(CURLOPT_NOBODY, 1L);
      break;
    case HttpMethod::Put:
      opt(CURLOPT_UPLOAD, 1L);
      // A known size lets curl send Content-Length rather than a chunked body; the seek callback
      // lets it rewind when it sends again.
      opt(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      opt(CURLOPT_READFUNCTION, &http_on_upload);
      opt(CURLOPT_READDATA, &upload);
      opt(CURLOPT_SEEKFUNCTION, &http_on_upload_seek);
      opt(CURLOPT_SEEKDATA, &upload);
      break;
    case HttpMethod::Delete:
      opt(CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
    case HttpMethod::Propfind:
      opt(CURLOPT_CUSTOMREQUEST, "PROPFIND");
      break;
    case HttpMethod::Mkcol:
      opt(CURLOPT_CUSTOMREQUEST, "MKCOL");
      break;
  }
  opt(CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
  set = set && http_set_plain_transfer(h, transfer, error_text, request.connect_timeout, request.user_agent, headers);
  if (!set) return tl::unexpected(http_failure(HttpFailure::Setup, "curl refused an option"));
  auto outcome = http_perform_plain(h, transfer, error_text);
  // Nothing of this request may outlive it in the kept handle.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  return outcome;
}

}  // namespace brelto::platform
