#pragma once
// Sends a checked plugin request: only to publicly routable addresses, the
// connection pinned to the address that was checked, redirects followed
// here (each target checked again, never to another scheme nor from https
// down to http), at most 5 MiB of the answer kept.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "json/record_fields.hpp"
#include "platform/web_url.hpp"
#include "plugins/net/plugin_net_check.hpp"

namespace brelto::plugins {

struct PluginNetResponse {
  std::uint16_t status = 0;
  // [name, value] pairs: names in lower case, a value holding anything but
  // tab and visible ASCII given as "".
  std::vector<std::vector<std::string>> headers;
  std::string body;
  bool truncated = false;
};

// The one client's settings, built on first use.
struct PluginNetClient {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds total_timeout{30000};
};
const PluginNetClient& plugin_net_client();

// Logs "plugin network: id={} {} host={}" and performs the request.
// Failures: `request` before an answer (a refused address or redirect
// included), `read` while reading the body.
tl::expected<PluginNetResponse, NetRequestError> send_plugin_net_request(std::string_view plugin_id,
                                                                         const CheckedPluginNetRequest& request);

// Tests only: a stand-in for the resolver and where pinned connections
// really go, so loopback servers can play public hosts while the address
// checks stay the real ones.
struct PluginNetTestHooks {
  std::function<std::optional<std::vector<platform::IpAddress>>(std::string_view host)> resolve;
  std::function<std::optional<std::uint16_t>(const platform::IpAddress& address, std::uint16_t port)> loopback_port;
  // The only CA certificates trusted; empty for the system's.
  std::string ca_file;
};
void set_plugin_net_test_hooks(std::optional<PluginNetTestHooks> hooks);

}  // namespace brelto::plugins

template <>
struct brelto::json::Record<brelto::plugins::PluginNetResponse> {
  using R = brelto::plugins::PluginNetResponse;
  static constexpr std::string_view name = "PluginNetResponse";
  static constexpr auto fields = std::tuple{field("status", &R::status), field("headers", &R::headers),
                                            field("body", &R::body), field("truncated", &R::truncated)};
};
