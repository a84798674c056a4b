#pragma once
// Web addresses in the parsed form browsers give them, for the two schemes
// the app fetches from (http and https), and IP addresses as bytes.
//
// Parsing follows the browsers' rules for these schemes: surrounding
// control characters and spaces are dropped and tabs and line breaks
// removed; "\" counts as "/" before the query; the scheme and a domain
// are lower-cased (a domain with letters beyond ASCII is turned into its
// "xn--" form); a numeric host is read as an IPv4 address in any of its
// forms (0x7f.1, 2130706433, ...) and written as a dotted quad; an IPv6
// host is written in its short form inside brackets; a port equal to the
// scheme's default is dropped; "." and ".." path segments are resolved;
// spaces, quotes, controls and bytes beyond ASCII in the path, query and
// fragment are percent-encoded. Any other scheme is recognised by its name
// only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::platform {

struct IpAddress {
  bool v6 = false;
  // An IPv4 address in the first four bytes.
  std::array<std::uint8_t, 16> bytes{};

  // Dotted quad, or the short IPv6 form without brackets.
  std::string text() const;
  bool operator==(const IpAddress&) const = default;
};

// A dotted-quad IPv4 address or an IPv6 address, with or without the
// brackets of a URL host; none for anything else.
std::optional<IpAddress> parse_ip_address(std::string_view text);

struct WebUrl {
  // Lower case. For a scheme other than http and https nothing else is set.
  std::string scheme;
  // Percent-encoded as in the URL; empty when absent.
  std::string username;
  std::string password;
  // A lower-case domain, a dotted-quad IPv4 address or "[" IPv6 "]".
  std::string host;
  // None when the URL names none or names the scheme's default.
  std::optional<std::uint16_t> port;
  // Starts with "/".
  std::string path = "/";
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_http() const { return scheme == "http" || scheme == "https"; }
  // The explicit port, else 80 for http and 443 for https; none for other
  // schemes.
  std::optional<std::uint16_t> effective_port() const;
  // The whole URL as text (for another scheme its name and ":" only).
  std::string href() const;
};

// Parses `text` as an absolute URL, or, with a base (an http or https URL),
// as a reference resolved against it. "Invalid URL: {}" with the reason.
Result<WebUrl> parse_web_url(std::string_view text, const WebUrl* base = nullptr);

}  // namespace brelto::platform
