// Font files of the manifest: where they are stored, and reading one only
// when its size and digest are the manifest's.

#include <gtest/gtest.h>

#include <string>

#include "base/digest.hpp"
#include "fonts/verified_file.hpp"
#include "support/temp_folder.hpp"

namespace brelto::fonts {
namespace {

using test_support::TempFolder;
using test_support::write_text_file;

// Builds a manifest entry whose size and SHA-256 hex digest are those of `content`; the package
// fields and stored path are the same for every entry.
FontFile font(std::string family, std::string file, std::string content) {
  return FontFile{std::move(family), std::move(file),    "pkg", "1.0.0", "files/a.woff2",
                  content.size(),    sha256_hex(content)};
}

TEST(VerifiedFile, PathIsRefusedForSlashesAndDoubleDots) {
  struct Case {
    std::string family;
    std::string file;
    bool accepted;
  };
  // A slash in either part, or ".." anywhere in a part, is refused; a lone leading dot, as in
  // ".hidden", is accepted.
  const Case cases[] = {
      {"noto-sans-sc", "regular.woff2", true},
      {"a/b", "f", false},
      {"a", "x/f", false},
      {"..", "f", false},
      {"a", "a..b", false},
      {"a", ".hidden", true},
  };
  for (const auto& c : cases) {
    auto path = safe_manifest_file_path("/fonts", font(c.family, c.file, "x"));
    EXPECT_EQ(path.has_value(), c.accepted) << c.family << " " << c.file;
    if (path) {
      // An accepted entry maps to the root, then the family folder, then the file name.
      EXPECT_EQ(*path, std::filesystem::path("/fonts") / c.family / c.file);
    }
  }
}

TEST(VerifiedFile, OnlyTheExactBytesOfTheManifestPass) {
  TempFolder tmp{"brelto-verified-file"};
  const std::string content = "font bytes";
  write_text_file(tmp.path() / "fam" / "f.woff2", content);
  FontFile entry = font("fam", "f.woff2", content);
  EXPECT_EQ(read_verified_file(tmp.path(), entry), content);

  // The manifest here claims one byte fewer than the 10 bytes on disk, so the read is refused.
  FontFile longer = entry;
  longer.bytes = content.size() - 1;
  EXPECT_EQ(read_verified_file(tmp.path(), longer), std::nullopt);

  // The digest is compared as written, so an uppercase copy of the right hex is refused.
  FontFile upper = entry;
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(read_verified_file(tmp.path(), upper), std::nullopt);

  FontFile other = font("fam", "f.woff2", "other bytes");
  EXPECT_EQ(read_verified_file(tmp.path(), other), std::nullopt);
  // A missing file and a ".." family both come back empty, not as an error.
  EXPECT_EQ(read_verified_file(tmp.path(), font("fam", "missing.woff2", content)), std::nullopt);
  EXPECT_EQ(read_verified_file(tmp.path(), font("..", "f.woff2", content)), std::nullopt);
}

}  // namespace
}  // namespace brelto::fonts
