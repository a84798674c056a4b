#pragma once
// The records of the fonts manifest, shared by the build-time generator of
// `fonts-manifest.json` and the reader in the app, so both agree on its form.

#include <string>
#include <vector>

#include "fonts/verified_file.hpp"
#include "json/record_fields.hpp"

namespace brelto::fonts {

struct FontFamily {
  std::string id;
  // Names the family may be installed under on the system.
  std::vector<std::string> local_names;
};

struct FontsManifest {
  // URL templates with "{pkg}", "{version}" and "{path}", tried in order.
  std::vector<std::string> mirrors;
  std::vector<FontFamily> families;
  std::vector<FontFile> files;
};

}  // namespace brelto::fonts

namespace brelto::json {

template <>
struct Record<fonts::FontFamily> {
  using S = fonts::FontFamily;
  static constexpr std::string_view name = "FontFamily";
  static constexpr auto fields = std::tuple{field("id", &S::id), field("localNames", &S::local_names)};
};

template <>
struct Record<fonts::FontFile> {
  using S = fonts::FontFile;
  static constexpr std::string_view name = "FontFile";
  static constexpr auto fields =
      std::tuple{field("familyId", &S::family_id), field("file", &S::file),       field("pkg", &S::pkg),
                 field("version", &S::version),    field("path", &S::path),       field("bytes", &S::bytes),
                 field("sha256", &S::sha256)};
};

template <>
struct Record<fonts::FontsManifest> {
  using S = fonts::FontsManifest;
  static constexpr std::string_view name = "FontsManifest";
  static constexpr auto fields =
      std::tuple{field("mirrors", &S::mirrors), field("families", &S::families), field("files", &S::files)};
};

}  // namespace brelto::json
