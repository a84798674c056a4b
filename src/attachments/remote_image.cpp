/*
 * Downloads an image from a web URL and stores it as an attachment, refusing targets on local or
 * private networks. import_remote_image gates the URL, then resolves its host (through test hooks
 * when set). It pins the request to the first publicly routable address and follows redirects
 * itself, gating each Location again. The response head decides whether the body is read: only a
 * 200 with a supported media type and no declared length over the cap. The stored name joins the
 * stem of the URL's last path segment with the extension chosen by the media type.
 */
#include "attachments/remote_image.hpp"

#include <fmt/core.h>

#include <array>
#include <mutex>
#include <utility>

#include "attachments/attachment_store.hpp"
#include "base/text.hpp"
#include "platform/http_client.hpp"
#include "text/unicode.hpp"

namespace brelto::attachments {

namespace {

using platform::IpAddress;
using platform::WebUrl;

constexpr int kRemoteMaxRedirects = 5;
constexpr std::chrono::milliseconds kRemoteConnectLimit{5000};
constexpr std::string_view kRemoteDefaultStem = "remote-image";
// Prefix of the attachment store's folder error; store_remote_image matches it to pass that
// message on unchanged.
constexpr std::string_view kRemoteFolderFailure = "Failed to create attachments directory: ";

auto remote_refusal(std::string_view reason) { return fail(fmt::format("Remote image import failed: {}", reason)); }

struct RemoteImageType {
  std::string_view media_type;
  std::string_view extension;
};
// Accepted media types, each mapped to the stored extension; svg is absent, so an SVG response is
// refused even though local copies accept that extension.
constexpr std::array<RemoteImageType, 7> kRemoteImageTypes{{
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/gif", "gif"},
    {"image/webp", "webp"},
    {"image/bmp", "bmp"},
    {"image/x-ms-bmp", "bmp"},
    {"image/tiff", "tiff"},
}};

bool ipv4_is_public(const std::uint8_t* b) {
  const unsigned a = b[0];
  const unsigned second = b[1];
  if (a == 0 || a == 10 || a == 127 || a >= 224) return false;
  if (a == 100 && (second & 0xC0) == 64) return false;  // 100.64.0.0/10
  if (a == 169 && second == 254) return false;
  if (a == 172 && (second & 0xF0) == 16) return false;  // 172.16.0.0/12
  if (a == 192 && second == 0 && (b[2] == 0 || b[2] == 2)) return false;
  if (a == 192 && second == 168) return false;
  if (a == 198 && (second & 0xFE) == 18) return false;  // 198.18.0.0/15
  if (a == 198 && second == 51 && b[2] == 100) return false;
  if (a == 203 && second == 0 && b[2] == 113) return false;
  return true;
}

// A tab or a visible ASCII character (or space) in every byte.
bool remote_header_printable(std::string_view value) {
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

// A Content-Length that is a plain decimal number: an optional "+", then
// digits only, without overflow.
std::optional<std::uint64_t> remote_content_length(std::string_view value) {
  // For example, "+1024" gives 1024, while "", "+" and "12a" give none.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : value) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Stops before the multiply when number * 10 + digit would pass UINT64_MAX, so a huge length
    // is unreadable rather than wrapped.
    if (number > (UINT64_MAX - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

// The extension the response's type gives, or the reason it is refused.
Result<std::string_view> remote_image_extension(const platform::HttpResponseHead& head) {
  const std::string* content_type = head.header("Content-Type");
  if (content_type == nullptr || !remote_header_printable(*content_type)) {
    return remote_refusal("response is not an image");
  }
  // Parameters after ";" are dropped and the rest is trimmed and lower-cased: "Image/PNG;
  // charset=x" becomes "image/png".
  const std::string media =
      ascii_lowercase(text::trim_white_space(std::string_view(*content_type).substr(0, content_type->find(';'))));
  const RemoteImageType* type = nullptr;
  for (const auto& candidate : kRemoteImageTypes) {
    if (!media.empty() && candidate.media_type == media) type = &candidate;
  }
  if (type == nullptr) return remote_refusal("response is not a supported image");
  // A missing, unprintable or unparsable Content-Length is ignored here; the request's
  // max_body_bytes still caps what is read.
  if (const std::string* length = head.header("Content-Length");
      length != nullptr && remote_header_printable(*length)) {
    if (auto bytes = remote_content_length(*length); bytes && *bytes > kMaxRemoteImageBytes) {
      return remote_refusal("image is too large");
    }
  }
  return type->extension;
}

// Checks only what the URL text shows: a host name passes unless it is localhost or ends in
// .localhost or .local, and its addresses are tested after lookup.
Result<WebUrl> gate_remote_image_url(WebUrl url) {
  if (!url.is_http()) return remote_refusal("unsupported URL scheme");
  if (!url.username.empty() || !url.password.empty()) return remote_refusal("URL credentials are not allowed");
  if (url.host.empty()) return remote_refusal("URL host is missing");
  std::string_view host = url.host;
  // Brackets are stripped so an IPv6 literal can be parsed as an address below.
  if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // A name that ends with the root's dot names the same host.
  std::string_view name = host;
  // For example, "LocalHost." becomes "localhost" and is refused; a lone "." is kept as it is.
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  const std::string lower = ascii_lowercase(name);
  const auto ends_with = [&](std::string_view suffix) {
    return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (lower == "localhost" || ends_with(".localhost") || ends_with(".local")) {
    return remote_refusal("local hosts are not allowed");
  }
  // A literal address is judged here, so a private one is refused before any lookup.
  if (auto address = platform::parse_ip_address(host); address && !is_publicly_routable(*address)) {
    return remote_refusal("private hosts are not allowed");
  }
  return url;
}

std::mutex remote_image_hooks_mutex;
// Set by tests and possibly read from other threads; each import copies them once under the mutex,
// so a later set cannot change an import under way.
std::optional<RemoteImageTestHooks> remote_image_hooks;

std::optional<RemoteImageTestHooks> current_remote_image_hooks() {
  const std::lock_guard lock(remote_image_hooks_mutex);
  return remote_image_hooks;
}

// The addresses of the URL's host, or the reason there are none to use.
Result<std::vector<IpAddress>> remote_addresses_for(const std::optional<RemoteImageTestHooks>& hooks,
                                                    std::string_view host, std::uint16_t port) {
  // When resolve is supplied the system resolver is not consulted and port goes unused.
  if (hooks && hooks->resolve) {
    auto addresses = hooks->resolve(host);
    if (!addresses) return remote_refusal("host lookup failed");
    return std::move(*addresses);
  }
  auto addresses = platform::lookup_host(host, port);
  if (!addresses) return remote_refusal("host lookup failed");
  return std::move(*addresses);
}

Result<std::string> store_remote_image(const std::filesystem::path& vault_root, std::string_view name,
                                       std::string_view bytes) {
  auto stored = write_attachment_bytes(vault_root, name, bytes);
  if (stored) return stored;
  // Folder-creation errors pass on unchanged; any other store failure becomes one generic refusal.
  if (std::string_view(stored.error()).substr(0, kRemoteFolderFailure.size()) == kRemoteFolderFailure) return stored;
  return remote_refusal("attachment could not be written");
}

}  // namespace

bool is_publicly_routable(const IpAddress& address) {
  const auto& b = address.bytes;
  if (!address.v6) return ipv4_is_public(b.data());
  bool mapped = b[10] == 0xFF && b[11] == 0xFF;
  for (std::size_t i = 0; i < 10; ++i) mapped = mapped && b[i] == 0;
  if (mapped) return ipv4_is_public(b.data() + 12);
  // Keeps only 2000::/3, so ::1, fe80:: link-local, fc00:: unique-local and ff00:: multicast are
  // all refused.
  if ((b[0] & 0xE0) != 0x20) return false;  // outside 2000::/3
  return !(b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8);
}

Result<WebUrl> check_remote_image_url(std::string_view url) {
  auto parsed = platform::parse_web_url(url);
  if (!parsed) return remote_refusal("invalid URL");
  return gate_remote_image_url(std::move(*parsed));
}

// Examples: path "/img/cat.photo.png" with extension "jpg" gives "cat.photo.jpg"; path "/" gives
// "remote-image.jpg"; segment ".hidden" keeps its whole name, giving ".hidden.jpg".
std::string remote_image_name(const WebUrl& url, std::string_view extension) {
  std::string_view segment = url.path;
  if (const auto slash = segment.rfind('/'); slash != std::string_view::npos) segment.remove_prefix(slash + 1);
  // The stem: the text before the last dot, the whole name when its only
  // dot is the first character, none for "." and "..".
  std::string_view stem = segment;
  if (segment == "." || segment == "..") {
    stem = {};
  } else if (const auto dot = segment.rfind('.'); dot != std::string_view::npos && dot > 0) {
    stem = segment.substr(0, dot);
  }
  if (stem.empty()) stem = kRemoteDefaultStem;
  return fmt::format("{}.{}", stem, extension);
}

Result<std::string> import_remote_image(const std::filesystem::path& vault_root, std::string_view url) {
  const auto hooks = current_remote_image_hooks();
  // Without hooks the limit is 15 seconds, used for both the head and the body read.
  const std::chrono::milliseconds time_limit = hooks ? hooks->time_limit : std::chrono::milliseconds{15000};
  auto checked = check_remote_image_url(url);
  if (!checked) return fail(std::move(checked).error());
  WebUrl current = std::move(*checked);

  for (int redirects = 0;; ++redirects) {
    std::string_view host = current.host;
    // The host is checked on each round because a redirect replaces current.
    if (!host.empty() && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return remote_refusal("URL host is missing");
    const auto port = current.effective_port();
    if (!port) return remote_refusal("URL port is missing");
    auto addresses = remote_addresses_for(hooks, host, *port);
    if (!addresses) return fail(std::move(addresses).error());
    std::optional<IpAddress> chosen;
    // Takes the first public address in lookup order, skipping the others instead of refusing the
    // host; the request is then pinned to this address.
    for (const auto& address : *addresses) {
      if (is_publicly_routable(address)) {
        chosen = address;
        break;
      }
    }
    if (!chosen) return remote_refusal("host is not publicly routable");

    platform::HttpRequest request;
    request.url = current;
    request.user_agent = std::string(kRemoteImageUserAgent);
    request.pinned_address = chosen;
    // In tests the connection may go to a loopback port, while the pinned address stays the one
    // that passed the check.
    if (hooks && hooks->loopback_port) {
      if (auto loopback = hooks->loopback_port(*chosen, *port)) {
        request.connect_to = platform::HttpRequest::ConnectTarget{*platform::parse_ip_address("127.0.0.1"), *loopback};
      }
    }
    request.connect_timeout = kRemoteConnectLimit;
    request.head_timeout = time_limit;
    request.read_timeout = time_limit;
    request.max_body_bytes = kMaxRemoteImageBytes;
    // Only a response that will be stored is read past its head.
    request.wants_body = [](const platform::HttpResponseHead& head) {
      return head.status == 200 && remote_image_extension(head).has_value();
    };
    auto response = platform::http_get(request);
    if (!response) {
      switch (response.error().kind) {
        case platform::HttpFailure::Setup:
          return remote_refusal("HTTP client setup failed");
        case platform::HttpFailure::Request:
          return remote_refusal("request failed");
        case platform::HttpFailure::BodyTooLarge:
          return remote_refusal("image is too large");
        case platform::HttpFailure::BodyRead:
          return remote_refusal("response could not be read");
      }
    }
    const platform::HttpResponseHead& head = response->head;

    // Every 3xx is handled as a redirect: its Location is resolved against the current URL, so
    // relative targets work, and the result passes the same gate as the first URL.
    if (head.status >= 300 && head.status <= 399) {
      const std::string* location = head.header("Location");
      if (location == nullptr || !remote_header_printable(*location)) {
        return remote_refusal("redirect location is invalid");
      }
      auto next = platform::parse_web_url(*location, &current);
      if (!next) return remote_refusal("redirect URL is invalid");
      auto gated = gate_remote_image_url(std::move(*next));
      if (!gated) return fail(std::move(gated).error());
      // Checked after gating, so redirects 0 to 4 are followed and the sixth redirect response,
      // seen when redirects is 5, is refused; five are followed in all.
      if (redirects == kRemoteMaxRedirects) return remote_refusal("too many redirects");
      current = std::move(*gated);
      continue;
    }
    // Every other status, including 2xx codes besides 200, is refused.
    if (head.status != 200) return remote_refusal("server returned an error");
    // When wants_body skipped the body because of the type or a declared length, this call returns
    // that refusal.
    auto extension = remote_image_extension(head);
    if (!extension) return fail(std::move(extension).error());
    return store_remote_image(vault_root, remote_image_name(current, *extension), response->body);
  }
}

// Replaces the hooks for later imports; nullopt clears them and restores the real resolver and
// connections.
void set_remote_image_test_hooks(std::optional<RemoteImageTestHooks> hooks) {
  const std::lock_guard lock(remote_image_hooks_mutex);
  remote_image_hooks = std::move(hooks);
}

}  // namespace brelto::attachments
