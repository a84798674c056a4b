#pragma once
// The `vuvarerizi` URI scheme: the page's font files, served from the
// fonts folder and fetched on demand when not stored yet.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fonts/manifest_record.hpp"
#include "platform/host.hpp"

namespace brelto::fonts {

inline constexpr std::string_view kFontScheme = "vuvarerizi";

// The Origin header when present and made of visible ASCII, space and tab;
// "*" otherwise.
std::string response_origin(const platform::SchemeRequest& request);

// The family id and file name of a "/f/FAMILY/FILE" request path (the path
// of the URI, percent-decoded); none for any other form.
struct FontRequestPath {
  std::string family_id;
  std::string file;
};
std::optional<FontRequestPath> font_request_path(std::string_view uri);

platform::SchemeResponse font_file_response(const std::string& origin, std::string bytes);
platform::SchemeResponse plain_text_response(int status, std::string message, const std::string& origin);

// What the scheme answers for `request`, given the manifest, the app data
// folder (or why there is none), whether a family is installed, and the
// mirrors. Blocks while it fetches.
struct FontSource {
  const FontsManifest& manifest;
  Result<std::filesystem::path> app_data;
  std::function<bool(std::string_view family_id)> installed;
  std::vector<std::string> mirrors;
};
platform::SchemeResponse answer_font_request(const platform::SchemeRequest& request, const FontSource& source);

// The scheme's handler: answers once, from a blocking worker, so a fetch
// never holds up the event loop.
void serve_font_request(platform::AppHandle& app, platform::SchemeRequest request,
                        platform::SchemeResponder respond);

}  // namespace brelto::fonts
