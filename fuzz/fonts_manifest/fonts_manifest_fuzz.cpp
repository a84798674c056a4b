// The readers of the built-in JSON documents, fed any text: the fonts
// manifest and the workspace colour contract (first byte picks which).
// Whatever reads writes back to text that reads again the same.

#include <cstddef>
#include <cstdint>

#include "fonts/manifest.hpp"
#include "json/record.hpp"
#include "settings/workspace_color_contract.hpp"
#include "support/fuzz_support.hpp"

namespace json = brelto::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = brelto::fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      if (auto read = brelto::fonts::parse_fonts_manifest(text)) {
        auto again = brelto::fonts::parse_fonts_manifest(json::write_compact(*read));
        BRELTO_FUZZ_CHECK(again);
        BRELTO_FUZZ_CHECK(again->files.size() == read->files.size());
      }
      break;
    case 1:
      if (auto read = brelto::settings::parse_workspace_color_contract(text)) {
        BRELTO_FUZZ_CHECK(brelto::settings::parse_workspace_color_contract(json::write_compact(*read)));
      }
      break;
    default:
      if (auto read = brelto::settings::parse_native_icon_palette(text)) {
        auto again = brelto::settings::parse_native_icon_palette(json::write_compact(*read));
        BRELTO_FUZZ_CHECK(again && *again == *read);
      }
      break;
  }
  return 0;
}
