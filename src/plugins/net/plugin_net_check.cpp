/*
 * Checks a plugin's requested network call and turns it into a CheckedPluginNetRequest. The URL is
 * parsed and limited to http(s) with no credentials, the method is normalised and limited to six,
 * and the headers and body are bounded. Each refusal is a NetRequestError whose code names the
 * rule broken. The first broken rule wins, in the order URL, method, headers, body. Nothing is
 * sent here.
 */
#include "plugins/net/plugin_net_check.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "platform/http_client.hpp"
#include "platform/web_url.hpp"
#include "text/unicode.hpp"

namespace brelto::plugins {

namespace {

constexpr std::array<std::string_view, 6> kPluginNetMethods = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE"};

tl::unexpected<NetRequestError> net_refusal(std::string_view code, std::string message) {
  return tl::unexpected(NetRequestError{std::string(code), std::move(message)});
}

// The URL parser's reasons in the words the page is told.
std::string net_url_fault(std::string reason) {
  // The prefix is dropped first so the comparisons below see the bare reason. A reason with no
  // mapping reaches the page without the prefix.
  constexpr std::string_view prefix = "Invalid URL: ";
  if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
  if (reason == "missing host") return "empty host";
  if (reason == "invalid port") return "invalid port number";
  if (reason.starts_with("IPv4 host")) return "invalid IPv4 address";
  if (reason == "invalid IPv6 host") return "invalid IPv6 address";
  if (reason == "forbidden character in host") return "invalid domain character";
  if (reason == "invalid domain" || reason == "host is not UTF-8") return "invalid international domain name";
  return reason;
}

// Only a to z change; bytes outside ASCII are left as they are.
std::string net_ascii_uppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool net_is_field_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 and up pass, so UTF-8 values are kept. Control bytes other than tab, and DEL,
    // refuse the request.
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

}  // namespace

std::string NetRequestError::text() const { return fmt::format("brelto:plugin-net:{}: {}", code, message); }

tl::expected<CheckedPluginNetRequest, NetRequestError> validate_plugin_net_request(const PluginNetRequest& request) {
  auto parsed = platform::parse_web_url(text::trim_white_space(request.url));
  if (!parsed) return net_refusal("bad-url", net_url_fault(std::move(parsed).error()));
  const platform::WebUrl& url = *parsed;
  if (!url.is_http()) {
    return net_refusal("bad-scheme", fmt::format("only http and https are allowed, not \"{}\"", url.scheme));
  }
  // A URL that parsed and is http(s) can still have an empty host; that case is also refused as
  // bad-url.
  if (url.host.empty()) return net_refusal("bad-url", "the URL has no host");
  if (!url.username.empty() || !url.password.empty()) {
    return net_refusal("credentials", "a URL may not carry a user name or password");
  }

  // A missing method means GET, and for example " post " becomes "POST". A method of only white
  // space trims to empty, and the next line turns it into GET as well.
  std::string method = net_ascii_uppercase(text::trim_white_space(request.method.value_or("GET")));
  if (method.empty()) method = "GET";
  if (std::find(kPluginNetMethods.begin(), kPluginNetMethods.end(), method) == kPluginNetMethods.end()) {
    return net_refusal("bad-method", fmt::format("\"{}\" is not one of [\"GET\", \"HEAD\", \"POST\", \"PUT\", "
                                                 "\"PATCH\", \"DELETE\"]",
                                                 method));
  }

  CheckedPluginNetRequest checked;
  if (request.headers) {
    // The limit counts the map's entries as written, before names are trimmed or lowercased.
    if (request.headers->size() > kPluginNetMaxHeaders) {
      return net_refusal("too-many-headers",
                         fmt::format("{} headers, at most {}", request.headers->size(), kPluginNetMaxHeaders));
    }
    // A std::map holds the names in ascending byte order.
    for (const auto& [written, value] : *request.headers) {
      // Lowercasing happens after the map has ordered the names, so "Accept" and "accept" are
      // distinct keys and both end up in headers, in that order.
      std::string name = ascii_lowercase(text::trim_white_space(written));
      if (name.empty()) return net_refusal("bad-header", "a header name is empty");
      // These two are derived from the URL and the body when the request is sent.
      if (name == "host" || name == "content-length") {
        return net_refusal("bad-header", fmt::format("\"{}\" is set by the host, not by a plugin", name));
      }
      if (name.size() > 65535 || !platform::is_http_token(name)) return net_refusal("bad-header", "invalid HTTP header name");
      // Values are kept exactly as written, with no trimming.
      if (!net_is_field_value(value)) return net_refusal("bad-header", "failed to parse header value");
      checked.headers.emplace_back(std::move(name), value);
    }
  }
  if (request.body && request.body->size() > kPluginNetMaxBodyBytes) {
    return net_refusal("body-too-large",
                       fmt::format("{} bytes, at most {}", request.body->size(), kPluginNetMaxBodyBytes));
  }

  // href() gives the normalised form, which the send step parses again. The host is kept
  // separately; sending uses it only in its log line.
  checked.url = url.href();
  checked.method = std::move(method);
  checked.host = url.host;
  checked.body = request.body;
  return checked;
}

}  // namespace brelto::plugins
