/*
 * Answers font requests of the app's URI scheme. serve_font_request moves each request to a
 * blocking worker. There, answer_font_request parses the URI into a family id and file name and
 * looks the file up in the manifest. It serves a stored, verified copy, or fetches the file from
 * the mirrors unless the family is installed on the system. Every answer echoes the request's
 * Origin, or "*", in Access-Control-Allow-Origin and forbids caching.
 */
#include "fonts/font_scheme.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "fonts/font_download.hpp"
#include "fonts/installed_families.hpp"
#include "fonts/manifest.hpp"
#include "log/log.hpp"
#include "platform/runtime.hpp"
#include "text/utf8.hpp"

namespace brelto::fonts {
namespace {

constexpr std::string_view kNamesNoFile = "the font request names no file";

std::string_view uri_path(std::string_view uri) {
  std::string_view rest = uri;
  if (auto colon = rest.find(':'); colon != std::string_view::npos && rest.find('/') > colon) {
    rest.remove_prefix(colon + 1);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto end = rest.find_first_of("/?#");
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Fewer than two characters after a "%" make the whole path invalid: a trailing "%4" has i + 2
    // equal to the size.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // Decoding happens before splitting, so "%2F" becomes a real "/" and counts as a segment
    // separator below.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Empty segments are refused, as is any ".." anywhere, as in "a..b".
bool fit_segment(std::string_view segment) { return !segment.empty() && segment.find("..") == std::string_view::npos; }

}  // namespace

std::string response_origin(const platform::SchemeRequest& request) {
  for (const auto& [name, value] : request.headers) {
    if (ascii_lowercase(name) != "origin") continue;
    for (unsigned char c : value) {
      // Any byte outside visible ASCII and space, such as a control character or a UTF-8 byte of
      // 0x80 or more, turns the whole origin into "*".
      if (!((c >= 0x20 && c <= 0x7e) || c == '\t')) return "*";
    }
    return value;
  }
  return "*";
}

std::optional<FontRequestPath> font_request_path(std::string_view uri) {
  std::string_view path = uri_path(uri);
  // An empty path becomes "/", which strips to nothing and then fails the first-slash check.
  if (path.empty()) path = "/";
  auto decoded = percent_decoded(path);
  if (!decoded || !text::is_utf8(*decoded)) return std::nullopt;
  std::string_view rest = *decoded;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // Leading slashes were dropped above, so "///f/a/b" and "/f/a/b" both reach here as f, a and b.
  const auto first = rest.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = rest.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  // A third "/" would make a fourth segment.
  if (rest.find('/', second + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view head = rest.substr(0, first);
  const std::string_view family = rest.substr(first + 1, second - first - 1);
  const std::string_view file = rest.substr(second + 1);
  if (head != "f" || !fit_segment(family) || !fit_segment(file)) return std::nullopt;
  if (file.find('\\') != std::string_view::npos) return std::nullopt;
  return FontRequestPath{std::string(family), std::string(file)};
}

platform::SchemeResponse font_file_response(const std::string& origin, std::string bytes) {
  platform::SchemeResponse response;
  response.status = 200;
  // The content type is always font/woff2, whatever the file name.
  response.headers = {{"Content-Type", "font/woff2"}, {"Access-Control-Allow-Origin", origin},
                      {"Cache-Control", "no-store"}};
  response.body = std::move(bytes);
  return response;
}

platform::SchemeResponse plain_text_response(int status, std::string message, const std::string& origin) {
  platform::SchemeResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                      {"Access-Control-Allow-Origin", origin},
                      {"Cache-Control", "no-store"}};
  response.body = std::move(message);
  return response;
}

platform::SchemeResponse answer_font_request(const platform::SchemeRequest& request, const FontSource& source) {
  const auto& manifest = source.manifest;
  const auto& app_data = source.app_data;
  const std::string origin = response_origin(request);
  auto named = font_request_path(request.uri);
  if (!named) return plain_text_response(400, std::string(kNamesNoFile), origin);
  const FontFile* entry = find_font_file(manifest, named->family_id, named->file);
  if (entry == nullptr) {
    return plain_text_response(404, fmt::format("{}/{} is not an on-demand font", named->family_id, named->file),
                               origin);
  }
  // The app data folder is checked only after the manifest lookup, so an unknown file gets 404
  // even when no folder exists.
  if (!app_data) {
    return plain_text_response(500, "the app data directory is unavailable: " + app_data.error(), origin);
  }
  const auto folder = *app_data / "fonts";
  // A stored intact copy is served before the installed check, so a family installed after its
  // files were stored still gets them.
  if (auto stored = read_verified_file(folder, *entry)) return font_file_response(origin, std::move(*stored));
  if (source.installed(entry->family_id)) {
    return plain_text_response(404, fmt::format("{} is installed on this system, so it is not downloaded",
                                                entry->family_id),
                               origin);
  }
  auto fetched = download_font_file(folder, *entry, source.mirrors);
  if (!fetched) {
    log::warn("brelto_lib::fonts", "font fetch failed: {}", fetched.error());
    return plain_text_response(502, fetched.error(), origin);
  }
  return font_file_response(origin, std::move(*fetched));
}

void serve_font_request(platform::AppHandle& app, platform::SchemeRequest request,
                        platform::SchemeResponder respond) {
  Result<std::filesystem::path> app_data = fail("no per-user data folder is known");
  // The app data path is read on the calling thread; the manifest, the installed predicate and the
  // mirrors are gathered in the worker.
  if (app.paths().app_data) app_data = *app.paths().app_data;
  app.runtime().spawn_blocking(
      [request = std::move(request), respond = std::move(respond), app_data = std::move(app_data)]() mutable {
        respond(answer_font_request(request,
                                    FontSource{fonts_manifest(), std::move(app_data), is_font_family_installed,
                                               font_mirrors()}));
      });
}

}  // namespace brelto::fonts
