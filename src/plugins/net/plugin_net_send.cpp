/*
 * Sends a checked plugin request one hop at a time. For each URL in a redirect chain it picks a
 * publicly routable address for the host, hands that address to the HTTP call, and then either
 * follows a redirect after checking the new target or turns the answer into a PluginNetResponse.
 * The test hooks are global state guarded by a mutex and copied once per request, so a change made
 * while a request runs does not affect it. One total time budget from plugin_net_client covers the
 * whole chain, not each hop.
 */
#include "plugins/net/plugin_net_send.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <mutex>

#include "attachments/remote_image.hpp"
#include "base/text.hpp"
#include "log/log.hpp"
#include "platform/http_client.hpp"
#include "text/utf8.hpp"

namespace brelto::plugins {

namespace {

constexpr std::string_view kPluginNetLogTarget = "brelto_lib::plugin_net";
// Counts redirects followed: ten are followed, and an eleventh redirect answer in one chain is
// refused.
constexpr int kPluginNetMaxRedirects = 10;

// Function-local statics are created on first use, so the hooks can be set before any request has
// been made.
std::mutex& net_hooks_lock() {
  static std::mutex lock;
  return lock;
}
std::optional<PluginNetTestHooks>& net_hooks() {
  static std::optional<PluginNetTestHooks> hooks;
  return hooks;
}

tl::unexpected<NetRequestError> net_failure(std::string_view code, std::string message) {
  return tl::unexpected(NetRequestError{std::string(code), std::move(message)});
}

bool net_value_printable(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

// The address the connection goes to: the first publicly routable one of
// the host's, never this machine's or a private network's.
tl::expected<platform::IpAddress, NetRequestError> net_public_address(const std::optional<PluginNetTestHooks>& hooks,
                                                                      const platform::WebUrl& url) {
  std::string_view host = url.host;
  // Strips the brackets of an IPv6 literal, so "[::1]" becomes "::1" and the literal check below
  // sees a bare address.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::vector<platform::IpAddress> addresses;
  // A literal address skips lookup entirely but must still pass the routability check.
  if (auto literal = platform::parse_ip_address(host)) {
    addresses.push_back(*literal);
  } else if (hooks && hooks->resolve) {
    auto found = hooks->resolve(host);
    if (!found) return net_failure("request", fmt::format("Failed to look up {}: no such host", host));
    addresses = std::move(*found);
  } else {
    auto found = platform::lookup_host(host, *url.effective_port());
    if (!found) return net_failure("request", std::move(found).error());
    addresses = std::move(*found);
  }
  // Addresses are tried in the order returned. The first public one wins, and private ones before
  // it are skipped rather than refused.
  for (const auto& address : addresses) {
    if (attachments::is_publicly_routable(address)) return address;
  }
  return net_failure("request", fmt::format("{} is a local or private address, which plugins may not reach", host));
}

}  // namespace

const PluginNetClient& plugin_net_client() {
  // The user agent carries the build's version macro. The client is built once and shared by every
  // request.
  static const PluginNetClient client{std::string("brelto-plugin/") + BRELTO_SERVICES_VERSION};
  return client;
}

tl::expected<PluginNetResponse, NetRequestError> send_plugin_net_request(std::string_view plugin_id,
                                                                         const CheckedPluginNetRequest& checked) {
  log::info(kPluginNetLogTarget, "plugin network: id={} {} host={}", plugin_id, checked.method, checked.host);
  std::optional<PluginNetTestHooks> hooks;
  {
    std::lock_guard hold(net_hooks_lock());
    // The copy is taken under the lock and used without it for the rest of the request.
    hooks = net_hooks();
  }
  const PluginNetClient& client = plugin_net_client();
  auto parsed = platform::parse_web_url(checked.url);
  if (!parsed) return net_failure("request", std::move(parsed).error());
  platform::WebUrl current = std::move(*parsed);
  // method, body and headers are local copies because a redirect can rewrite them for the next
  // hop.
  std::string method = checked.method;
  std::optional<std::string> body = checked.body;
  std::vector<platform::HttpHeader> headers;
  for (const auto& [name, value] : checked.headers) headers.push_back({name, value});
  const auto started = std::chrono::steady_clock::now();

  for (int redirects = 0;; ++redirects) {
    auto address = net_public_address(hooks, current);
    if (!address) return tl::unexpected(std::move(address).error());
    platform::HttpRequest request;
    request.url = current;
    request.method = method;
    request.body = body;
    request.headers = headers;
    request.user_agent = client.user_agent;
    // The address that passed the check is handed to the HTTP layer as the one to connect to.
    request.pinned_address = *address;
    if (hooks && hooks->loopback_port) {
      if (auto loopback = hooks->loopback_port(*address, *current.effective_port())) {
        request.connect_to = platform::HttpRequest::ConnectTarget{*platform::parse_ip_address("127.0.0.1"), *loopback};
      }
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // Each hop gets whatever is left of the total budget, and at least 1 ms. For example, with
    // 29500 ms spent, left is 500 ms and the connect timeout drops from 10000 ms to 500 ms.
    const auto left = std::max(client.total_timeout - spent, std::chrono::milliseconds(1));
    request.connect_timeout = std::min(client.connect_timeout, left);
    request.head_timeout = left;
    request.read_timeout = left;
    request.total_timeout = left;
    if (hooks) request.ca_file = hooks->ca_file;
    // A body over 5 MiB is cut rather than failed, and the reply's truncated field reports the
    // cut.
    request.max_body_bytes = kPluginNetMaxResponseBytes;
    request.truncate_long_body = true;
    auto answer = platform::http_get(request);
    if (!answer) {
      // Only a failure while reading the body maps to read; every other failure maps to request.
      const bool reading = answer.error().kind == platform::HttpFailure::BodyRead;
      return net_failure(reading ? "read" : "request", answer.error().message);
    }
    const auto& head = answer->head;
    const std::string* location = head.header("Location");
    // A redirect status with no Location header is returned to the plugin as an ordinary answer.
    const bool redirect = (head.status == 301 || head.status == 302 || head.status == 303 || head.status == 307 ||
                           head.status == 308) &&
                          location != nullptr;
    if (redirect) {
      if (redirects == kPluginNetMaxRedirects) return net_failure("request", "too many redirects");
      // The location is resolved against the current URL, so relative redirects work.
      auto next = platform::parse_web_url(*location, &current);
      if (!next) return net_failure("request", "the redirect location is not a URL");
      // A redirect from http to https is allowed. From https, only https is followed, and a scheme
      // other than http(s) is never followed.
      const bool downgrade = current.scheme == "https" && next->scheme != "https";
      if (!next->is_http() || downgrade) {
        return net_failure("request", fmt::format("a redirect from {} to {} is not followed", current.scheme,
                                                  next->scheme.empty() ? "another scheme" : next->scheme));
      }
      if (!next->username.empty() || !next->password.empty()) {
        return net_failure("request", "a redirect may not carry a user name or password");
      }
      // The browsers' rule: 303, and 301/302 after a POST, go on as a GET
      // without the body.
      if ((head.status == 303 && method != "HEAD") || ((head.status == 301 || head.status == 302) && method == "POST")) {
        // For example, a POST answered with 302 goes on as a GET with no body, while a PUT
        // answered with 307 keeps its method and body.
        method = "GET";
        body.reset();
      }
      // Credentials meant for one host do not travel to another.
      if (next->host != current.host) {
        // The check step lowercased every header name, so these lowercase comparisons catch any
        // spelling. The host comparison is exact, so a change of port alone keeps these headers.
        std::erase_if(headers, [](const platform::HttpHeader& header) {
          return header.name == "authorization" || header.name == "cookie" || header.name == "proxy-authorization";
        });
      }
      current = std::move(*next);
      continue;
    }
    PluginNetResponse reply;
    // The status is narrowed to 16 bits as it comes from the HTTP layer.
    reply.status = static_cast<std::uint16_t>(head.status);
    for (const auto& header : head.headers) {
      // A value holding any byte other than tab and visible ASCII becomes "". This is stricter
      // than the check step, which let bytes above 0x7F through.
      reply.headers.push_back(
          {ascii_lowercase(header.name), net_value_printable(header.value) ? header.value : std::string()});
    }
    // Invalid UTF-8 in the body is replaced, so a binary answer arrives altered.
    reply.body = text::utf8_lossy(answer->body);
    reply.truncated = answer->truncated;
    return reply;
  }
}

void set_plugin_net_test_hooks(std::optional<PluginNetTestHooks> hooks) {
  std::lock_guard hold(net_hooks_lock());
  net_hooks() = std::move(hooks);
}

}  // namespace brelto::plugins
