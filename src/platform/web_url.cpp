/*
 * Turns text into a WebUrl the way browsers do for http and https. parse_web_url cleans the input
 * and finds the scheme. It then resolves a reference against a base, returns a scheme-only WebUrl
 * for other schemes, or parses the authority (userinfo, host, port) followed by the path, query
 * and fragment. parse_url_host normalises the host: IPv6 through inet_pton, domains through
 * percent-decoding, ICU's UTS #46 conversion or lower-casing, and numeric hosts through the IPv4
 * rules. Path segments are percent-encoded and "." and ".." are resolved. IpAddress::text and
 * WebUrl::href turn the parsed parts back into text.
 */
#include "platform/web_url.hpp"

#include <arpa/inet.h>
#include <fmt/core.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "text/utf8.hpp"

namespace brelto::platform {

namespace {

// Percent escapes use these digits, indexed by the high and the low nibble of a byte.
constexpr std::string_view kUrlUpperHex = "0123456789ABCDEF";

bool url_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool url_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a hex digit. "| 0x20" lower-cases a letter, so 'B' (0x42) becomes 'b' and gives 11.
int url_hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
bool url_slash(char c) { return c == '/' || c == '\\'; }

// Every failure message starts with "Invalid URL: ", which is the form the header promises.
auto url_failure(std::string_view reason) { return fail(fmt::format("Invalid URL: {}", reason)); }

// Which characters each part of a URL keeps as they are.
enum class UrlEncodeSet { Userinfo, Path, Query, Fragment };

// Controls below 0x20, DEL and every byte above 0x7E (and so each byte of a UTF-8 sequence) are
// always encoded. Each set then adds its own characters, and Userinfo adds the most.
bool url_needs_encoding(unsigned char c, UrlEncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  const auto in = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case UrlEncodeSet::Fragment:
      return in(" \"<>`");
    case UrlEncodeSet::Query:
      return in(" \"#<>'");
    case UrlEncodeSet::Path:
      return in(" \"#<>?`{}");
    case UrlEncodeSet::Userinfo:
      return in(" \"#<>?`{}/:;=@[\\]^|");
  }
  // Reached only for a value outside the four enumerators.
  return false;
}

// Writes each byte that must be encoded as "%" plus two upper-case hex digits, so a space becomes
// "%20" and 0xC3 becomes "%C3". '%' is in no set, so an escape that is already present passes
// through unchanged.
void append_url_encoded(std::string& out, std::string_view text, UrlEncodeSet set) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (url_needs_encoding(c, set)) {
      out += '%';
      out += kUrlUpperHex[c >> 4];
      out += kUrlUpperHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

// Decodes each "%" followed by two hex digits into one byte, so "a%2Eb" becomes "a.b". A "%"
// without two hex digits after it, as in "%zz", is kept as it stands.
std::string url_percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && url_hex_digit(text[i + 1]) && url_hex_digit(text[i + 2])) {
      out += static_cast<char>(url_hex_value(text[i + 1]) * 16 + url_hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Surrounding controls and spaces dropped, tabs and line breaks removed.
std::string clean_url_input(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
  }
  return out;
}

// The scheme and the length up to and with its ":", when the text starts
// with one.
std::optional<std::pair<std::string, std::size_t>> url_scheme_of(std::string_view text) {
  // A scheme starts with a letter, goes on with letters, digits, "+", "-" or ".", and must end at
  // a ":". In "a/b:c" the "/" ends the scan before any ":", so there is no scheme. "HTTP:x" gives
  // ("http", 5), where the length includes the colon.
  if (text.empty() || !url_alpha(text[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < text.size() &&
         (url_alpha(text[i]) || is_ascii_digit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  if (i == text.size() || text[i] != ':') return std::nullopt;
  return std::pair{ascii_lowercase(text.substr(0, i)), i + 1};
}

// One number of an IPv4 host: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> url_ipv4_number(std::string_view part) {
  // A "0x" prefix means hexadecimal and a leading "0" with more digits after it means octal. A
  // lone "0" is decimal, and "0x" with nothing after it reads as 0. An empty part is refused.
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    unsigned digit = 0;
    if (radix == 16 && url_hex_digit(c)) {
      digit = static_cast<unsigned>(url_hex_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    // Anything past 32 bits is refused later; stop growing there.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
  }
  return value;
}

// Splits on "." and keeps empty labels, so "a..b." gives "a", "", "b", "". The result always has
// at least one element, even for empty text.
std::vector<std::string_view> host_labels(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A host whose last label is a number is an IPv4 address or nothing.
bool host_ends_in_number(std::string_view host) {
  auto parts = host_labels(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    return std::all_of(last.begin() + 2, last.end(), url_hex_digit);
  }
  return false;
}

Result<std::string> parse_ipv4_host(std::string_view host) {
  auto parts = host_labels(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return url_failure("IPv4 host with too many parts");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = url_ipv4_number(part);
    if (!number) return url_failure("IPv4 host with a part that is not a number");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return url_failure("IPv4 host out of range");
  }
  const unsigned spare_bytes = 5 - static_cast<unsigned>(numbers.size());
  if (numbers.back() >= (std::uint64_t{1} << (8 * spare_bytes))) return url_failure("IPv4 host out of range");
  std::uint64_t address = numbers.back();
  // The i-th leading part goes into byte 3−i, so the first part becomes the top byte of the
  // address.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                     address & 0xFF);
}

// The "xn--" form of a domain (UTS #46, non-transitional, without the
// hyphen and length checks, as browsers do).
Result<std::string> url_domain_to_ascii(const std::string& domain) {
  // The ICU object is opened once, on the first call, with bidi and CONTEXTJ checks and
  // non-transitional processing. If opening fails, the null stays for the life of the process and
  // every later call fails.
  static UIDNA* const idna = [] {
    UErrorCode error = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &error);
    return U_FAILURE(error) ? nullptr : opened;
  }();
  if (idna == nullptr) return url_failure("international domain names are not available");
  // The buffer is sized well above the input. An output that would not fit makes ICU report an
  // error, which ends in a failure below.
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                                static_cast<int32_t>(out.size()), &info, &error);
  // ICU reports these problems in info.errors and they are ignored here. That also lets empty
  // labels through, as in "a..b". Any other reported problem, such as a disallowed character or a
  // bidi violation, fails.
  constexpr uint32_t kTolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                  UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(error) || (info.errors & ~kTolerated) != 0) return url_failure("invalid domain");
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// ASCII text goes through IDNA only when a label starts with "xn--" in any case, so an encoded
// label is still validated. Other ASCII domains are only lower-cased.
bool url_needs_idna(std::string_view domain) {
  if (!text::is_ascii(domain)) return true;
  for (auto label : host_labels(domain)) {
    if (label.size() >= 4 && equals_ascii_case_insensitive(label.substr(0, 4), "xn--")) return true;
  }
  return false;
}

Result<std::string> parse_url_host(std::string_view text) {
  if (text.empty()) return url_failure("missing host");
  if (text.front() == '[') {
    if (text.size() < 3 || text.back() != ']') return url_failure("invalid IPv6 host");
    auto address = parse_ip_address(text);
    if (!address || !address->v6) return url_failure("invalid IPv6 host");
    return "[" + address->text() + "]";
  }
  const std::string decoded = url_percent_decode(text);
  if (!text::is_utf8(decoded)) return url_failure("host is not UTF-8");
  std::string domain;
  if (url_needs_idna(decoded)) {
    auto ascii = url_domain_to_ascii(decoded);
    if (!ascii) return ascii;
    domain = std::move(*ascii);
  } else {
    domain = ascii_lowercase(decoded);
  }
  if (domain.empty()) return url_failure("missing host");
  for (char ch : domain) {
    const auto c = static_cast<unsigned char>(ch);
    // The check runs after decoding and IDNA, so an encoded "/" such as "%2F" still fails here.
    if (c <= 0x20 || c == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(ch) != std::string_view::npos) {
      return url_failure("forbidden character in host");
    }
  }
  if (host_ends_in_number(domain)) return parse_ipv4_host(domain);
  return domain;
}

// Segments are compared after encoding, and '%' is kept as it is, so "%2e" and "%2E" in a path
// count as dots too.
bool url_single_dot_segment(std::string_view s) { return s == "." || equals_ascii_case_insensitive(s, "%2e"); }
bool url_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ascii_case_insensitive(s, ".%2e") || equals_ascii_case_insensitive(s, "%2e.") ||
         equals_ascii_case_insensitive(s, "%2e%2e");
}

// Splits a path as it is stored in WebUrl::path, on "/" only, after dropping one leading slash. So
// "/a/b" gives ["a", "b"] and "/" gives [""].
std::vector<std::string> url_path_segments(std::string_view path) {
  std::vector<std::string> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    segments.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

// Adds the segments of `text` (a path without its leading slash) to
// `segments`, resolving "." and "..".
void url_append_path(std::vector<std::string>& segments, std::string_view text) {
  // A ".." removes the previous segment, or nothing when there is none. A "." or ".." at the end
  // leaves an empty segment, so the path ends in "/". Tracing base [a, b] with "c/..": "c" gives
  // [a, b, c], then the final ".." removes c and adds an empty segment, giving "/a/b/". A trailing
  // "/" also leaves an empty last segment.
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < text.size() && !url_slash(text[end])) ++end;
    const bool last = end == text.size();
    std::string segment;
    append_url_encoded(segment, text.substr(start, end - start), UrlEncodeSet::Path);
    if (url_double_dot_segment(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (url_single_dot_segment(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(std::move(segment));
    }
    if (last) break;
    start = end + 1;
  }
}

// Puts a "/" before each segment, so [a, ""] becomes "/a/".
std::string url_join_path(const std::vector<std::string>& segments) {
  std::string path;
  for (const auto& segment : segments) {
    path += '/';
    path += segment;
  }
  return path.empty() ? "/" : path;
}

// The query and fragment from `rest`, which starts with "?" or "#" or is
// empty.
void url_parse_query_fragment(WebUrl& url, std::string_view rest) {
  // Both parts are cleared first, so a reference that sets a new query also drops the base's
  // fragment. The query ends at the first "#", and everything after that is the fragment, so
  // "?a#b#c" gives query "a" and fragment "b#c".
  url.query.reset();
  url.fragment.reset();
  if (rest.empty()) return;
  if (rest.front() == '?') {
    const auto hash = rest.find('#');
    std::string query;
    append_url_encoded(query, rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1),
                       UrlEncodeSet::Query);
    url.query = std::move(query);
    if (hash == std::string_view::npos) return;
    rest.remove_prefix(hash);
  }
  std::string fragment;
  append_url_encoded(fragment, rest.substr(1), UrlEncodeSet::Fragment);
  url.fragment = std::move(fragment);
}

// The path (with `base_segments` before it), query and fragment from
// `rest`, which starts where the path starts.
void url_parse_path_query_fragment(WebUrl& url, std::vector<std::string> base_segments, std::string_view rest) {
  // The path ends at the first "?" or "#". One leading slash or backslash is dropped because
  // url_append_path expects none.
  const auto query_or_fragment = std::min(rest.find_first_of("?#"), rest.size());
  std::string_view path = rest.substr(0, query_or_fragment);
  if (!path.empty() && url_slash(path.front())) path.remove_prefix(1);
  url_append_path(base_segments, path);
  url.path = url_join_path(base_segments);
  url_parse_query_fragment(url, rest.substr(query_or_fragment));
}

// `rest` starts after the slashes that open the authority.
Result<WebUrl> url_parse_from_authority(std::string scheme, std::string_view rest) {
  WebUrl url;
  url.scheme = std::move(scheme);
  std::size_t authority_end = 0;
  while (authority_end < rest.size() && !url_slash(rest[authority_end]) && rest[authority_end] != '?' &&
         rest[authority_end] != '#') {
    ++authority_end;
  }
  std::string_view authority = rest.substr(0, authority_end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const auto colon = userinfo.find(':');
    append_url_encoded(url.username, userinfo.substr(0, colon), UrlEncodeSet::Userinfo);
    if (colon != std::string_view::npos) {
      append_url_encoded(url.password, userinfo.substr(colon + 1), UrlEncodeSet::Userinfo);
    }
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::optional<std::string_view> port;
  // In the bracketed form, only ":" followed by a port may come after "]"; any other text fails.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return url_failure("invalid IPv6 host");
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return url_failure("invalid IPv6 host");
      port = after.substr(1);
    }
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  auto parsed_host = parse_url_host(host);
  if (!parsed_host) return fail(std::move(parsed_host).error());
  url.host = std::move(*parsed_host);
  if (port && !port->empty()) {
    std::uint32_t value = 0;
    for (char c : *port) {
      if (!is_ascii_digit(c)) return url_failure("invalid port");
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      if (value > 65535) return url_failure("invalid port");
    }
    url.port = static_cast<std::uint16_t>(value);
    if (*url.port == (url.scheme == "http" ? 80 : 443)) url.port.reset();
  }
  url_parse_path_query_fragment(url, {}, rest.substr(authority_end));
  return url;
}

bool url_starts_with_two_slashes(std::string_view text) {
  return text.size() >= 2 && url_slash(text[0]) && url_slash(text[1]);
}

std::string_view url_skip_slashes(std::string_view text) {
  while (!text.empty() && url_slash(text.front())) text.remove_prefix(1);
  return text;
}

// A reference without a scheme of its own, against an http or https base.
Result<WebUrl> url_resolve_relative(std::string_view rest, const WebUrl& base) {
  if (url_starts_with_two_slashes(rest)) return url_parse_from_authority(base.scheme, url_skip_slashes(rest));
  WebUrl url = base;
  if (rest.empty()) {
    url.fragment.reset();
    return url;
  }
  if (url_slash(rest.front())) {
    url_parse_path_query_fragment(url, {}, rest);
    return url;
  }
  if (rest.front() == '#') {
    std::string fragment;
    append_url_encoded(fragment, rest.substr(1), UrlEncodeSet::Fragment);
    url.fragment = std::move(fragment);
    return url;
  }
  if (rest.front() == '?') {
    url_parse_query_fragment(url, rest);
    return url;
  }
  auto segments = url_path_segments(base.path);
  if (!segments.empty()) segments.pop_back();
  url_parse_path_query_fragment(url, std::move(segments), rest);
  return url;
}

}  // namespace

// Each IPv6 piece is two bytes in big-endian order. Because best_length starts at 1, a single zero
// piece is never shortened, and a tie keeps the first run. At a run that does not open the
// address, only ":" is added, since the piece before it already wrote its own. So all zeros give
// "::", and 1 followed by seven zeros gives "1::".
std::string IpAddress::text() const {
  if (!v6) return fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]);
  std::array<unsigned, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i) pieces[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];
  // The first longest run of two or more zero pieces becomes "::".
  std::size_t best_start = 8;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    out += fmt::format("{:x}", pieces[i]);
    if (i != 7) out += ':';
  }
  return out;
}

// Any colon means IPv6. Otherwise inet_pton takes only four decimal parts, so "127.1" is refused
// here, although it is a valid URL host. Text is copied so that inet_pton gets a NUL-terminated
// string.
std::optional<IpAddress> parse_ip_address(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.empty() || text.size() > 64) return std::nullopt;
  const std::string owned(text);
  IpAddress address;
  if (owned.find(':') != std::string::npos) {
    address.v6 = true;
    if (inet_pton(AF_INET6, owned.c_str(), address.bytes.data()) != 1) return std::nullopt;
    return address;
  }
  if (inet_pton(AF_INET, owned.c_str(), address.bytes.data()) != 1) return std::nullopt;
  return address;
}

std::optional<std::uint16_t> WebUrl::effective_port() const {
  if (port) return port;
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

std::string WebUrl::href() const {
  if (!is_http()) return scheme + ":";
  std::string out = scheme + "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += '@';
  }
  out += host;
  if (port) out += fmt::format(":{}", *port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<WebUrl> parse_web_url(std::string_view text, const WebUrl* base) {
  const std::string input = clean_url_input(text);
  const auto scheme = url_scheme_of(input);
  const std::string_view after_scheme = std::string_view(input).substr(scheme ? scheme->second : 0);
  if (!scheme) {
    if (base == nullptr || !base->is_http()) return url_failure("relative URL without a base");
    return url_resolve_relative(after_scheme, *base);
  }
  if (scheme->first != "http" && scheme->first != "https") {
    WebUrl other;
    other.scheme = scheme->first;
    return other;
  }
  // "http:x" against an http base is a reference relative to it.
  if (base != nullptr && base->scheme == scheme->first && !url_starts_with_two_slashes(after_scheme)) {
    return url_resolve_relative(after_scheme, *base);
  }
  return url_parse_from_authority(scheme->first, url_skip_slashes(after_scheme));
}

}  // namespace brelto::platform
