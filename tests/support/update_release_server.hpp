#pragma once
// A loopback stand-in for everything the updater reaches: the releases
// API, the two download proxies (paths "/p1/" and "/p2/" followed by the
// whole proxied address), the pages site and the package host. Each answer
// is a route: an exact request target and what to send. Targets without a
// route get 404. The sources it gives put the API and the proxies on
// 127.0.0.1 (the mirrored host) and the pages site on "localhost" (not
// mirrored), so both kinds of address are tried the way shipped ones are.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/update_sources.hpp"
#include "support/loopback_http_server.hpp"

namespace brelto::test_support {

struct ScriptedAnswer {
  int status = 200;
  std::string body;
  // Content-Length is sent unless this is set.
  bool no_length = false;
};

class UpdateReleaseServer {
 public:
  UpdateReleaseServer()
      : server_([this](LoopbackConnection& connection) { answer(connection); }) {}

  std::uint16_t port() const { return server_.port(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }
  std::string pages_base() const { return "http://localhost:" + std::to_string(port()) + "/pages"; }
  // The target a proxy sees for `address`.
  std::string proxied(int proxy, const std::string& address) const {
    return "/p" + std::to_string(proxy) + "/" + address;
  }

  static constexpr const char* kReleasesPath = "/api/repos/owner/repo/releases?per_page=100";
  std::string releases_url() const { return base() + kReleasesPath; }
  std::string pages_url() const { return pages_base() + "/repo/latest.json"; }

  void route(const std::string& target, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    routes_[target] = std::move(answer);
  }

  platform::UpdateSources sources(const std::string& public_key) const {
    platform::UpdateSources sources = platform::built_in_update_sources();
    sources.releases_owner_repo = "owner/repo";
    sources.api_base = base() + "/api";
    sources.pages_base = pages_base();
    sources.proxy_prefixes = {base() + "/p1/", base() + "/p2/"};
    sources.mirrored_hosts = {"127.0.0.1"};
    sources.flatpak_info = "/nonexistent/brelto-test/.flatpak-info";
    sources.public_key = public_key;
    return sources;
  }

  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) out.push_back(request.target);
    return out;
  }
  std::vector<LoopbackRequest> requests() { return server_.requests(); }

 private:
  void answer(LoopbackConnection& connection) {
    std::optional<ScriptedAnswer> found;
    {
      std::lock_guard lock(mutex_);
      if (auto it = routes_.find(connection.request().target); it != routes_.end()) found = it->second;
    }
    if (!found) {
      connection.respond(404, {{"Content-Length", "9"}}, "not found");
      return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    if (!found->no_length) headers.emplace_back("Content-Length", std::to_string(found->body.size()));
    connection.respond(found->status, headers, found->body);
  }

  std::mutex mutex_;
  std::map<std::string, ScriptedAnswer> routes_;
  LoopbackHttpServer server_;
};

}  // namespace brelto::test_support
