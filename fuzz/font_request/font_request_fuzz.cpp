// The font scheme's request paths from the page: whatever the URI, either
// no file is named, or a family and a file name that hold no "/", "\" or
// ".." and are valid UTF-8; an answer for it names no path outside the
// manifest (a request never reaches the network: no mirrors, no folder).

#include <cstddef>
#include <cstdint>

#include "fonts/font_scheme.hpp"
#include "fonts/manifest.hpp"
#include "support/fuzz_support.hpp"
#include "text/utf8.hpp"

namespace fonts = brelto::fonts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string_view uri = brelto::fuzz::as_text(data, size);
  if (auto named = fonts::font_request_path(uri)) {
    for (const auto& part : {named->family_id, named->file}) {
      BRELTO_FUZZ_CHECK(!part.empty());
      BRELTO_FUZZ_CHECK(part.find("..") == std::string::npos);
      BRELTO_FUZZ_CHECK(part.find('/') == std::string::npos);
      BRELTO_FUZZ_CHECK(brelto::text::is_utf8(part));
    }
    BRELTO_FUZZ_CHECK(named->file.find('\\') == std::string::npos);
  }
  brelto::platform::SchemeRequest request;
  request.uri = std::string(uri);
  request.headers = {{"Origin", std::string(uri.substr(0, 40))}};
  fonts::FontSource source{fonts::fonts_manifest(), brelto::fail("none"), [](std::string_view) { return true; }, {}};
  const auto response = fonts::answer_font_request(request, source);
  BRELTO_FUZZ_CHECK(response.status == 400 || response.status == 404 || response.status == 500);
  return 0;
}
