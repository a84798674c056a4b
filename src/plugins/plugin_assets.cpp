/*
 * Serves the files of installed plugins for the plugin URI scheme and builds its plain-text
 * answers. serve_plugin_asset decodes the request path once and splits off the plugin id. It then
 * confines the rest of the path with the archive path check, and stats and reads the file under a
 * size cap. plugin_asset_mime_type picks the content type from the file's extension. Failures come
 * back as plugin error codes: not-installed for stat problems, io for read problems, and too-large
 * for the size cap.
 */
#include "plugins/plugin_assets.hpp"

#include <array>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "archive/safe_extract.hpp"
#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "plugins/plugin_manifest.hpp"
#include "text/utf8.hpp"

namespace brelto::plugins {

namespace fs = std::filesystem;

namespace {

// Returns -1 for any character that is not a hex digit, which the decoder treats as a bad escape.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoded once; none for a bad escape or a result that is not UTF-8.
std::optional<std::string> percent_decode_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out.push_back(path[i]);
      continue;
    }
    // An escape needs two characters after the '%'. For example, "ab%4" fails, and so does a lone
    // '%' at the end.
    if (i + 2 >= path.size()) return std::nullopt;
    const int high = hex_digit_value(path[i + 1]);
    const int low = hex_digit_value(path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // Decoding happens only once: "%252e" yields "%2e", not ".", so a doubly encoded dot stays a
    // literal name when the path is checked.
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // UTF-8 is checked after decoding, because escapes such as "%ff" can produce bytes that are not
  // UTF-8.
  if (!text::is_utf8(out)) return std::nullopt;
  return out;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kMimeTypes{{
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"md", "text/plain; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
}};

}  // namespace

std::string_view plugin_asset_mime_type(const fs::path& file) {
  constexpr std::string_view kOctetStream = "application/octet-stream";
  const std::string name = file.filename().string();
  if (name == "..") return kOctetStream;
  const auto dot = name.rfind('.');
  // A name with no dot, or with its only dot at the start as in ".htaccess", has no extension.
  if (dot == std::string::npos || dot == 0) return kOctetStream;
  // Only the part after the last dot counts. For example, "Logo.PNG" gives "png" and image/png,
  // and "a.tar.gz" looks up "gz".
  const std::string extension = ascii_lowercase(name.substr(dot + 1));
  // A name such as "file." yields an empty extension and gets the octet-stream type.
  if (extension.empty() || !text::is_utf8(extension)) return kOctetStream;
  for (const auto& [known, type] : kMimeTypes) {
    if (known == extension) return type;
  }
  // Every view returned points into static string literals, so it stays valid after the call.
  return kOctetStream;
}

// These answers are never cached, and allow_origin is copied into its header as given.
platform::SchemeResponse plugin_text_response(int status, std::string_view message, std::string_view allow_origin) {
  platform::SchemeResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                      {"Access-Control-Allow-Origin", std::string(allow_origin)},
                      {"Cache-Control", "no-store"}};
  response.body = std::string(message);
  return response;
}

PluginResult<PluginAsset> serve_plugin_asset(const fs::path& plugins_folder, std::string_view request_path) {
  auto decoded = percent_decode_path(request_path);
  if (!decoded) {
    return plugin_fail(plugin_codes::kInvalidSource, "the request path is not valid percent-encoding");
  }
  std::string_view rest = *decoded;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // For example, "//demo/js/main.js" gives the id "demo" and the file path "js/main.js". A path
  // with an id but no slash after it is refused.
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) {
    return plugin_fail(plugin_codes::kInvalidSource, fmt::format("\"{}\" names no plugin file", *decoded));
  }
  const std::string_view id = rest.substr(0, slash);
  // The id is vetted on its own before it is joined to the plugins folder.
  if (!is_usable_plugin_id(id)) {
    return plugin_fail(plugin_codes::kUnsafeId, fmt::format("\"{}\" is not a usable plugin id", id));
  }
  const std::string_view file_path = rest.substr(slash + 1);
  if (file_path.empty()) {
    return plugin_fail(plugin_codes::kInvalidSource, fmt::format("\"{}\" names no plugin file", *decoded));
  }
  // safe_archive_entry_path decides whether the rest of the path stays inside the plugin. Its
  // result, not the raw text, is joined below.
  auto relative = archive::safe_archive_entry_path(file_path);
  if (!relative) {
    return plugin_fail(plugin_codes::kUnsafeId, fmt::format("\"{}\" is not a path inside a plugin", file_path));
  }
  const fs::path file = plugins_folder / std::string(id) / *relative;

  std::error_code error;
  // Any status error, a missing file included, is reported as not-installed.
  const auto status = fs::status(file, error);
  if (error) {
    return plugin_fail(plugin_codes::kNotInstalled, fmt::format("could not read {}: {}", file.string(), error.message()));
  }
  if (!fs::is_regular_file(status)) {
    return plugin_fail(plugin_codes::kNotInstalled, fmt::format("{} is not a file", file.string()));
  }
  // The size read here refuses an oversized file before any of its bytes are read.
  const auto size = fs::file_size(file, error);
  if (error) {
    return plugin_fail(plugin_codes::kNotInstalled, fmt::format("could not read {}: {}", file.string(), error.message()));
  }
  auto too_large = [&] {
    return plugin_fail(plugin_codes::kTooLarge, fmt::format("{} is larger than the {} bytes the plugin protocol serves",
                                                            file.string(), kMaxServedPluginFileBytes));
  };
  if (size > kMaxServedPluginFileBytes) return too_large();
  // The cap holds even for a file that grows after its size was read.
  auto bytes = read_file(file, ReadOptions{.non_blocking = true,
                                           .regular_only = true,
                                           .at_most = static_cast<std::size_t>(kMaxServedPluginFileBytes + 1)});
  // A read failure is reported as io, unlike the stat failures above, which are reported as
  // not-installed.
  if (!bytes) {
    return plugin_fail(plugin_codes::kIo, fmt::format("could not read {}: {}", file.string(), bytes.error().message()));
  }
  // The read returns at most the cap plus one byte, so a size past the cap here means the file
  // grew after its size was read.
  if (bytes->size() > kMaxServedPluginFileBytes) return too_large();
  // The content type comes from the vetted relative path, the same path the file was read from.
  return PluginAsset{std::move(*bytes), plugin_asset_mime_type(*relative)};
}

}  // namespace brelto::plugins
