#pragma once
// Storing an image from the web as a new attachment.
//
// The address comes from pasted content, so the download must not reach
// the user's own machine or network: only http and https without
// credentials, no local or private host, every looked-up address tested
// and the connection pinned to the one chosen, redirects followed here
// (at most 5, each target tested again), only the image types below and
// at most 15 MiB. The image is held in memory and stored only when it
// arrived whole, so a failed import leaves nothing in the vault.
//
// Every failure of this module reads "Remote image import failed: {}"
// with its reason; the attachment store's "Failed to create attachments
// directory: {}" is passed on unchanged.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/web_url.hpp"

namespace brelto::attachments {

inline constexpr std::size_t kMaxRemoteImageBytes = 15u << 20;
inline constexpr std::string_view kRemoteImageUserAgent = "brelto remote image importer";

// False for the addresses of this machine, private and shared networks,
// documentation and benchmark ranges, multicast and everything reserved;
// an IPv4-mapped IPv6 address is judged as its IPv4 address, any other
// IPv6 address is public only inside 2000::/3 and outside 2001:db8::/32.
bool is_publicly_routable(const platform::IpAddress& address);

// The URL gate: the parsed URL, or the reason it is refused ("invalid URL",
// "unsupported URL scheme", "URL credentials are not allowed", "URL host is
// missing", "local hosts are not allowed", "private hosts are not
// allowed"). A host name passes; its addresses are tested once looked up.
Result<platform::WebUrl> check_remote_image_url(std::string_view url);

// Downloads the image at `url` and stores it below `vault_root`; the
// vault-relative path of the new attachment.
Result<std::string> import_remote_image(const std::filesystem::path& vault_root, std::string_view url);

// The stored name for a URL and extension: the stem of the URL's last path
// segment (percent-encoding kept), else "remote-image", then "." and the
// extension.
std::string remote_image_name(const platform::WebUrl& url, std::string_view extension);

// Test-only: a stand-in for the system resolver and for where pinned
// connections really go, so tests can serve "public" hosts from a loopback
// server while the address checks stay the real ones. Never set in the
// application.
struct RemoteImageTestHooks {
  // The addresses of a host name; none for a failed look-up.
  std::function<std::optional<std::vector<platform::IpAddress>>(std::string_view host)> resolve;
  // The loopback port that serves a pinned address and port; none to
  // connect to the address itself.
  std::function<std::optional<std::uint16_t>(const platform::IpAddress& address, std::uint16_t port)> loopback_port;
  // The request and body-read time limit.
  std::chrono::milliseconds time_limit{15000};
};
void set_remote_image_test_hooks(std::optional<RemoteImageTestHooks> hooks);

}  // namespace brelto::attachments
