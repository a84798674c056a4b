#pragma once
// Answers the page's requests for its own files from the embedded page
// files: a path that names no file (a client-side route) gets
// "/index.html", and every HTML answer carries the content-security policy
// with the page's script hashes.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content_security_policy.hpp"
#include "platform/host.hpp"
#include "platform/page_files.hpp"

namespace brelto::platform {

// The scheme under which the headless host serves the page's files
// ("page://localhost/index.html").
inline constexpr std::string_view kPageScheme = "page";

// The keys tried for a request URL, in order: the path, the path with
// ".html", the path with "/index.html", then "/index.html".
std::vector<std::string> page_candidate_keys(std::string_view uri);

struct ServedPageFile {
  std::string path;  // the key that was found
  std::string content;
};

// The first candidate that exists and decodes; none when not even
// "/index.html" does.
std::optional<ServedPageFile> find_page_file(const EmbeddedPageFiles& files, std::string_view uri);

// The media type the web view needs for a served path (module scripts and
// WebAssembly are refused under any other).
std::string_view page_media_type(std::string_view path);

struct PagePolicy {
  CspDirectiveMap directives;
  std::vector<std::string> exempt;
};

// 200 with the file, its media type and, for HTML, the policy; 404 when
// nothing can be served.
SchemeResponse serve_page_request(const EmbeddedPageFiles& files, const PagePolicy& policy, std::string_view uri);

}  // namespace brelto::platform
