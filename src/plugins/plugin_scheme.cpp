/*
 * Serves breltoplugin requests. The request path is cut from the URI and handed to
 * serve_plugin_asset under <app data>/plugins. A found file is answered with status 200, its MIME
 * type, the derived CORS origin and no-store. A failure is logged with its full code and answered
 * in plain text, with a status chosen from that code.
 */
#include "plugins/plugin_scheme.hpp"

#include <fmt/core.h>

#include "base/text.hpp"
#include "log/log.hpp"
#include "plugins/plugin_assets.hpp"
#include "plugins/plugin_install.hpp"

namespace brelto::plugins {

namespace {

constexpr std::string_view kPluginsLogTarget = "brelto_lib::plugins";

// The path of a request URI ("scheme://host/path?query" or "/path?query"),
// still percent-encoded; "/" when it has none.
std::string_view request_uri_path(std::string_view uri) {
  const auto end = uri.find_first_of("?#");
  std::string_view before = uri.substr(0, end);
  if (const auto scheme_end = before.find("://"); scheme_end != std::string_view::npos) {
    before.remove_prefix(scheme_end + 3);
    const auto slash = before.find('/');
    before = slash == std::string_view::npos ? std::string_view{} : before.substr(slash);
  }
  return before.empty() ? std::string_view("/") : before;
}

int status_for_code(std::string_view code) {
  // Refused ids and sources map to 403, a plugin that is not installed to 404, and every other
  // code to 500.
  if (code == plugin_codes::kUnsafeId || code == plugin_codes::kInvalidSource) return 403;
  if (code == plugin_codes::kNotInstalled) return 404;
  return 500;
}

}  // namespace

std::string plugin_allow_origin(const platform::SchemeRequest& request) {
  // Header names are compared without regard to case, and only the first Origin header decides.
  for (const auto& [name, value] : request.headers) {
    if (!equals_ascii_case_insensitive(name, "origin")) continue;
    for (char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      // Any control byte other than tab, or any non-ASCII byte, falls back to "*" instead of
      // echoing the value into a response header; "null" is echoed as is.
      if (byte != '\t' && (byte < 0x20 || byte > 0x7e)) return "*";
    }
    return value;
  }
  return "*";
}

void serve_plugin_request(platform::AppHandle& app, platform::SchemeRequest request, platform::SchemeResponder respond) {
  const std::string origin = plugin_allow_origin(request);
  const auto& data = app.paths().app_data;
  if (!data || data->empty()) {
    respond(plugin_text_response(
        500, "the app data directory is unavailable: no per-user data folder is known", origin));
    return;
  }
  auto asset = serve_plugin_asset(*data / kPluginsFolderName, request_uri_path(request.uri));
  if (!asset) {
    // The log gets the full coded text, while the page gets only the message.
    log::warn(kPluginsLogTarget, "plugin protocol: {}", asset.error().text());
    respond(plugin_text_response(status_for_code(asset.error().code), asset.error().message, origin));
    return;
  }
  platform::SchemeResponse response;
  response.status = 200;
  response.headers = {{"Content-Type", std::string(asset->mime_type)},
                      {"Access-Control-Allow-Origin", origin},
                      {"Cache-Control", "no-store"}};
  response.body = std::move(asset->bytes);
  respond(std::move(response));
}

}  // namespace brelto::plugins
