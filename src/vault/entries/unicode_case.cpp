/*
 * Lower-cases UTF-8 text. Pure-ASCII input is mapped byte by byte, and anything else goes through
 * ICU.
 */
#include "vault/entries/unicode_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace brelto::vault {

std::string unicode_lowercase(std::string_view text) {
  bool ascii = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out;
  if (ascii) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale gives the language-neutral mappings, without tailorings such as the Turkish
  // dotted i.
  unicode.toLower(icu::Locale::getRoot());
  unicode.toUTF8String(out);
  return out;
}

}  // namespace brelto::vault
