#pragma once
// The gate every network request of a plugin passes before anything is
// sent: http and https only, no credentials in the URL, six methods, no
// header the HTTP layer owns, a bounded body. Pure; no I/O.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

#include "json/record_fields.hpp"

namespace brelto::plugins {

inline constexpr std::size_t kPluginNetMaxHeaders = 32;
inline constexpr std::size_t kPluginNetMaxBodyBytes = 1048576;
inline constexpr std::size_t kPluginNetMaxResponseBytes = 5242880;

// The page's `request` argument; headers are taken in ascending byte order
// of their names as written.
struct PluginNetRequest {
  std::string url;
  std::optional<std::string> method;
  std::optional<std::map<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct CheckedPluginNetRequest {
  std::string url;  // normalised
  std::string method;
  std::string host;
  std::vector<std::pair<std::string, std::string>> headers;  // names trimmed, lower case
  std::optional<std::string> body;
};

struct NetRequestError {
  std::string code;
  std::string message;
  // "brelto:plugin-net:{code}: {message}"
  std::string text() const;
};

tl::expected<CheckedPluginNetRequest, NetRequestError> validate_plugin_net_request(const PluginNetRequest& request);

}  // namespace brelto::plugins

template <>
struct brelto::json::Record<brelto::plugins::PluginNetRequest> {
  using R = brelto::plugins::PluginNetRequest;
  static constexpr std::string_view name = "PluginNetRequest";
  static constexpr auto fields = std::tuple{field("url", &R::url), field("method", &R::method).defaulted(),
                                            field("headers", &R::headers).defaulted(),
                                            field("body", &R::body).defaulted()};
};
