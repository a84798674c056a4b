/*
 * Turns a request URL for the page's own files into a response. page_candidate_keys cuts the URL
 * down to its path, percent-decodes it and builds four normalized keys. find_page_file tries those
 * keys in order against the embedded files. serve_page_request wraps the first hit with a media
 * type chosen by extension and, for HTML, a content-security policy built from the configured
 * directives and the page's hashes; when nothing is found it answers 404.
 */
#include "platform/page_server.hpp"

#include "log/log.hpp"
#include "text/utf8.hpp"

namespace brelto::platform {

namespace {

constexpr std::string_view kPageTarget = "brelto_platform::page";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it; otherwise it is kept as typed. Example:
    // "a%2Fb" gives "a/b", while "a%2" and "%zz" stay unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  // Decoded bytes may take any value, such as "%FF", so they go through text::utf8_lossy rather
  // than being returned as raw bytes.
  return text::utf8_lossy(out);
}

// The path part of "scheme://host/path?query#fragment" (or of a bare path).
std::string_view url_path(std::string_view uri) {
  // Query and fragment are cut first, so a '/' inside them is never taken for the start of the
  // path.
  std::size_t cut = uri.find_first_of("?#");
  if (cut != std::string_view::npos) uri = uri.substr(0, cut);
  std::size_t authority = uri.find("://");
  if (authority != std::string_view::npos) {
    std::size_t slash = uri.find('/', authority + 3);
    return slash == std::string_view::npos ? std::string_view{} : uri.substr(slash);
  }
  return uri;
}

// "/" and the components joined by "/": "\\" separates as "/" does, empty
// and "." components drop out, ".." stays (no key has one).
std::string key_of(std::string_view candidate) {
  std::string key;
  std::size_t start = 0;
  // start may equal size, so a trailing separator yields one last empty component, which drops
  // out. Example: "a//./b\\c" gives "/a/b/c".
  while (start <= candidate.size()) {
    std::size_t end = candidate.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = candidate.size();
    std::string_view component = candidate.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  // Input made only of separators and "." components becomes "/".
  return key.empty() ? "/" : key;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::vector<std::string> page_candidate_keys(std::string_view uri) {
  std::string_view raw = url_path(uri);
  // Only one trailing '/' is removed, before decoding. Example: "/docs/" is looked up as "/docs",
  // "/docs.html", "/docs/index.html", then "/index.html".
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decoded(raw);
  // A bare "/" arrives here empty once its slash is cut. Its candidates are "/index.html",
  // "/index.html.html", "/index.html/index.html" and "/index.html" again.
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // The last key is fixed at "/index.html", so any route the files do not hold falls back to the
  // page's entry file.
  return {key_of(path), key_of(path + ".html"), key_of(path + "/index.html"), key_of("index.html")};
}

std::optional<ServedPageFile> find_page_file(const EmbeddedPageFiles& files, std::string_view uri) {
  // The returned vector lives for the whole loop, so a found key can be moved out of it.
  for (std::string& key : page_candidate_keys(uri)) {
    // fetch_file also fails when an entry's stream does not decode, so a broken file moves on to
    // the next candidate just as a missing one does.
    if (auto content = files.fetch_file(key)) return ServedPageFile{std::move(key), std::move(*content)};
    // This logs each miss, including the final "/index.html" one when nothing at all is found.
    log::debug(kPageTarget, "page file {} not found, trying the next candidate", key);
  }
  return std::nullopt;
}

std::string_view page_media_type(std::string_view path) {
  // The first extension that ends the path wins. ".js" also matches ".mjs" paths, which get the
  // same type either way. A path with no listed extension is served as application/octet-stream.
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},          {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},            {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},           {".gif", "image/gif"},         {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},        {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},   {".md", "text/markdown"},      {".map", "application/json"},
      {".txt", "text/plain"},
  };
  for (auto& [extension, type] : kTypes) {
    if (ends_with(path, extension)) return type;
  }
  return "application/octet-stream";
}

SchemeResponse serve_page_request(const EmbeddedPageFiles& files, const PagePolicy& policy, std::string_view uri) {
  SchemeResponse response;
  auto found = find_page_file(files, uri);
  if (!found) {
    // Reached only when even "/index.html" is missing or fails to decode.
    log::error(kPageTarget, "no page file for {}", uri);
    response.status = 404;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = "not found";
    return response;
  }
  response.headers.emplace_back("Content-Type", std::string(page_media_type(found->path)));
  // found->path is the key that matched. A client-side route served by the fallback is therefore
  // "/index.html" and gets that file's hashes in its policy.
  if (ends_with(found->path, ".html")) {
    std::vector<PageCspHash> hashes = files.csp_hashes_for(found->path);
    response.headers.emplace_back("Content-Security-Policy", csp_for_html(policy.directives, policy.exempt, hashes));
  }
  response.body = std::move(found->content);
  return response;
}

}  // namespace brelto::platform
