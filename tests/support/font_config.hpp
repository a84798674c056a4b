#pragma once
// A fontconfig configuration of a test's own: the fonts of one folder and
// nothing of the system's, named by FONTCONFIG_FILE.

#include <filesystem>
#include <string>

#include "base/atomic_file.hpp"

namespace brelto::test_support {

// Writes <folder>/fonts.conf listing <folder>/fonts (where the test copies
// font files) and a cache below the folder; returns the file's path.
inline std::filesystem::path write_font_config(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "fonts");
  const auto conf = folder / "fonts.conf";
  (void)write_file_atomically(conf, "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + (folder / "fonts").string() +
                                        "</dir>\n  <cachedir>" + (folder / "fc-cache").string() +
                                        "</cachedir>\n</fontconfig>\n");
  return conf;
}

}  // namespace brelto::test_support
