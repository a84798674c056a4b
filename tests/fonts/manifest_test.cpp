// The built-in fonts manifest, generated from the published font packages:
// its families, its file list and the figures the packages give.

#include "fonts/manifest.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace brelto::fonts {
namespace {

// Checks the family order, and each family's local names in the order listed.
TEST(FontsManifest, ListsTheThreeFamiliesWithTheirLocalNames) {
  const auto& manifest = fonts_manifest();
  ASSERT_EQ(manifest.families.size(), 3u);
  EXPECT_EQ(manifest.families[0].id, "noto-sans-sc");
  EXPECT_EQ(manifest.families[0].local_names, (std::vector<std::string>{"Noto Sans SC", "Source Han Sans SC"}));
  EXPECT_EQ(manifest.families[1].id, "source-han-serif");
  EXPECT_EQ(manifest.families[1].local_names, (std::vector<std::string>{"Source Han Serif SC", "Noto Serif SC"}));
  EXPECT_EQ(manifest.families[2].id, "lxgw-wenkai");
  EXPECT_EQ(manifest.families[2].local_names, (std::vector<std::string>{"LXGW WenKai"}));
}

TEST(FontsManifest, MirrorsServePackageFilesByVersion) {
  const auto& mirrors = fonts_manifest().mirrors;
  ASSERT_EQ(mirrors.size(), 3u);
  const std::string endings[] = {"/{pkg}/{version}/files/{path}", "/npm/{pkg}@{version}/{path}", "/{pkg}@{version}/{path}"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(mirrors[i].starts_with("https://")) << mirrors[i];
    const auto host_end = mirrors[i].find('/', 8);
    EXPECT_EQ(mirrors[i].substr(host_end), endings[i]) << mirrors[i];
  }
}

TEST(FontsManifest, HoldsEveryFileWithThePackagesSizes) {
  const auto& files = fonts_manifest().files;
  // There are 582 files, which is 194 for each of the three families, as counted below.
  ASSERT_EQ(files.size(), 582u);
  std::map<std::string, std::uint64_t> totals;
  std::map<std::string, int> counts;
  // smallest starts at UINT64_MAX and largest at 0, so the first file sets both.
  std::uint64_t smallest = UINT64_MAX, largest = 0, all = 0;
  for (const auto& file : files) {
    totals[file.family_id] += file.bytes;
    ++counts[file.family_id];
    smallest = std::min(smallest, file.bytes);
    largest = std::max(largest, file.bytes);
    all += file.bytes;
    EXPECT_EQ(file.path, "files/" + file.file);
    EXPECT_EQ(file.sha256.size(), 64u);
    EXPECT_EQ(file.sha256.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The expected package and version follow from the family id. Any id other than the first two
    // is checked against the third pair, and the two Noto families share version 5.3.0.
    const auto& [pkg, version] = file.family_id == "noto-sans-sc"       ? std::pair{"@fontsource/noto-sans-sc", "5.3.0"}
                                 : file.family_id == "source-han-serif" ? std::pair{"@fontsource/noto-serif-sc", "5.3.0"}
                                                                        : std::pair{"lxgw-wenkai-webfont", "1.7.0"};
    EXPECT_EQ(file.pkg, pkg);
    EXPECT_EQ(file.version, version);
  }
  EXPECT_EQ(counts, (std::map<std::string, int>{{"lxgw-wenkai", 194}, {"noto-sans-sc", 194}, {"source-han-serif", 194}}));
  EXPECT_EQ(totals["noto-sans-sc"], 4815856u);
  EXPECT_EQ(totals["source-han-serif"], 6360248u);
  EXPECT_EQ(totals["lxgw-wenkai"], 9250348u);
  // The grand total is the sum of the three family totals: 4815856 + 6360248 + 9250348 = 20426452.
  EXPECT_EQ(all, 20426452u);
  EXPECT_EQ(smallest, 1412u);
  EXPECT_EQ(largest, 65608u);
}

TEST(FontsManifest, KeepsTheFamiliesOrderAndEachFamilysFileOrder) {
  const auto& files = fonts_manifest().files;
  ASSERT_EQ(files.size(), 582u);
  EXPECT_EQ(files[0].file, "noto-sans-sc-100-400-normal.woff2");
  EXPECT_EQ(files[1].file, "noto-sans-sc-100-700-normal.woff2");
  EXPECT_EQ(files[2].file, "noto-sans-sc-101-400-normal.woff2");
  EXPECT_EQ(files[193].file, "noto-sans-sc-99-700-normal.woff2");
  EXPECT_EQ(files[194].file, "noto-serif-sc-100-400-normal.woff2");
  EXPECT_EQ(files[388].file, "lxgwwenkai-regular-subset-4.woff2");
  // Kai regular files run from 388 to 388 + 96 = 484, which is 97 files. Bold files fill 485 to
  // 581, another 97, for 194 in all.
  EXPECT_EQ(files[388 + 96].file, "lxgwwenkai-regular-subset-119.woff2");
  EXPECT_EQ(files[388 + 97].file, "lxgwwenkai-bold-subset-4.woff2");
  EXPECT_EQ(files[581].file, "lxgwwenkai-bold-subset-119.woff2");
  // Only the first family is checked for sorted names, by plain string comparison. That is why 100
  // sorts before 101 and 99 comes last.
  for (std::size_t i = 1; i < 194; ++i) EXPECT_LT(files[i - 1].file, files[i].file);
}

TEST(FontsManifest, SampleEntriesCarryThePublishedSizesAndDigests) {
  struct Row {
    const char* family;
    const char* file;
    std::uint64_t bytes;
    const char* sha256;
  };
  // The sample rows include the smallest file (1412 bytes) and the largest (65608) from the size
  // totals.
  const Row rows[] = {
      {"noto-sans-sc", "noto-sans-sc-100-400-normal.woff2", 34272,
       "597b821e126e722b3d0627dbfe2e39bdfdb3c7a8f2b6ced3473775c701551a67"},
      {"noto-sans-sc", "noto-sans-sc-97-400-normal.woff2", 1412,
       "080d7bb6884be3cf146348a70fa5cd912eb0b1ce64d12a0d09c541e74722f6ce"},
      {"source-han-serif", "noto-serif-sc-100-400-normal.woff2", 44744,
       "5209f425a967af6bd798702015dce9ffecc6d46817385ecd8c4cd5796db02de0"},
      {"lxgw-wenkai", "lxgwwenkai-regular-subset-4.woff2", 7456,
       "5b2e31780544ce1be16c88f696f01a9a171b0a873271d935a4281dd6699b58f5"},
      {"lxgw-wenkai", "lxgwwenkai-bold-subset-62.woff2", 65608,
       "5eeafda0c1ad7f3fb71942398acdd4290ccdd987e428734e1aa4c998ac59e652"},
  };
  for (const auto& row : rows) {
    const FontFile* file = find_font_file(fonts_manifest(), row.family, row.file);
    ASSERT_NE(file, nullptr) << row.file;
    EXPECT_EQ(file->bytes, row.bytes) << row.file;
    EXPECT_EQ(file->sha256, row.sha256) << row.file;
  }
  // Found by family and name together, exactly.
  EXPECT_EQ(find_font_file(fonts_manifest(), "lxgw-wenkai", "noto-sans-sc-100-400-normal.woff2"), nullptr);
  // The lookup is case-sensitive: an upper-case prefix finds nothing.
  EXPECT_EQ(find_font_file(fonts_manifest(), "noto-sans-sc", "NOTO-sans-sc-100-400-normal.woff2"), nullptr);
}

TEST(FontsManifest, ReaderIgnoresUnknownKeysAndRefusesMissingFields) {
  const std::string file =
      R"({"familyId":"a","file":"b.woff2","pkg":"p","version":"1","path":"files/b.woff2","bytes":3,"sha256":"x","extra":1})";
  auto read = parse_fonts_manifest(R"({"mirrors":[],"families":[{"id":"a","localNames":["A"],"more":[]}],"files":[)" +
                                   file + R"(],"note":"x"})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->files.at(0).bytes, 3u);
  // This file entry stops after "file". The error names pkg, one of the fields it lacks.
  auto missing = parse_fonts_manifest(R"({"mirrors":[],"families":[],"files":[{"familyId":"a","file":"b"}]})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing field `pkg`"), std::string::npos) << missing.error();
  // A manifest without the files array is refused too.
  EXPECT_FALSE(parse_fonts_manifest(R"({"mirrors":[],"families":[]})"));
}

}  // namespace
}  // namespace brelto::fonts
