#include <fontconfig/fontconfig.h>

#include <memory>

#include "platform/system_fonts.hpp"
#include "text/unicode.hpp"

namespace brelto::platform {

Result<std::set<std::string>> installed_font_families() {
  // A configuration of our own, so nothing is shared with other users of
  // fontconfig in the process.
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), FcConfigDestroy);
  if (!config) return fail("fontconfig could not load its configuration");
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                      FcObjectSetDestroy);
  if (!pattern || !objects) return fail("fontconfig is out of memory");
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(config.get(), pattern.get(), objects.get()), FcFontSetDestroy);
  if (!fonts) return fail("fontconfig could not list the fonts");
  std::set<std::string> families;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // A font may carry its family name in several languages.
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      families.insert(text::unicode_lowercase(reinterpret_cast<const char*>(family)));
    }
  }
  return families;
}

}  // namespace brelto::platform
