/*
 * Tests the page files built into the program. Each file is stored as a brotli stream in a table
 * reached through a perfect hash, and fetch_file decodes a file only when the path matches its key
 * exactly. Expected counts, sizes and digests come from page_manifest. The tests also check the
 * CSP hashes: shared_hashes holds those of the script files, and csp_hashes_for adds the entry
 * page's inline script hash. OneFileTable builds a one-entry table by hand to feed damaged streams
 * to the decoder.
 */
#include "page_data/embedded_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "page_data/page_test_helpers.hpp"
#include "platform/page_files.hpp"

namespace brelto::page_data {
namespace {

using platform::CspHashKind;
using platform::EmbeddedPageFiles;
using platform::PageCspHash;
using platform::PageFileEntry;
using platform::PathPerfectHashMap;
using platform::PhfDisplacement;
using page_testing::expected_csp_hash;
using page_testing::is_script_path;
using page_testing::page_manifest;

TEST(EmbeddedPageTest, EveryFileOfTheBuildIsFoundUnderItsExactPathWithItsContent) {
  const EmbeddedPageFiles files = embedded_page_files();
  const auto& entries = page_manifest()["entries"];
  ASSERT_EQ(files.list_files().size(), page_manifest()["files"].get<std::size_t>());
  ASSERT_EQ(entries.size(), files.list_files().size());
  // Decoded sizes are summed to compare with the manifest's total.
  std::uint64_t decoded = 0;
  for (const auto& entry : entries) {
    const std::string path = entry["path"];
    auto content = files.fetch_file(path);
    ASSERT_TRUE(content) << path;
    EXPECT_EQ(content->size(), entry["bytes"].get<std::size_t>()) << path;
    EXPECT_EQ(sha256_hex(*content), entry["sha256"].get<std::string>()) << path;
    decoded += content->size();
  }
  EXPECT_EQ(decoded, page_manifest()["decoded_bytes"].get<std::uint64_t>());
}

TEST(EmbeddedPageTest, KeysAreExact) {
  const EmbeddedPageFiles files = embedded_page_files();
  // Keys are absolute, case-sensitive and not normalized. A missing or doubled slash, a trailing
  // slash, other casing, a shorter extension or a bare folder all miss.
  for (const char* path : {"index.html", "/Index.html", "/INDEX.HTML", "/index.html/", "//index.html", "/index.htm",
                           "", "/", "/assets", "/assets/"}) {
    EXPECT_FALSE(files.fetch_file(path)) << path;
  }
  // The explicit length keeps the zero byte, so this 12-byte key must not match the 11-byte
  // /index.html.
  EXPECT_FALSE(files.fetch_file(std::string("/index.html\0", 12)));
}

TEST(EmbeddedPageTest, ListingYieldsEveryPathOnceWithTheStreamsFetchDecodes) {
  const EmbeddedPageFiles files = embedded_page_files();
  std::set<std::string_view> seen;
  std::uint64_t stored = 0;
  for (std::size_t slot = 0; slot < files.list_files().size(); ++slot) {
    const PageFileEntry& entry = files.list_files()[slot];
    // Each path must be new to the set, so a duplicate key fails here.
    EXPECT_TRUE(seen.insert(entry.path).second) << entry.path;
    stored += entry.data.size();
    // Every stream declares the 22-bit window (first header bits 1, 101).
    ASSERT_FALSE(entry.data.empty());
    EXPECT_EQ(static_cast<unsigned char>(entry.data[0]) & 0x0f, 0x0b) << entry.path;
    // Decoding the stored stream directly must give the same result fetch_file returns.
    EXPECT_EQ(platform::decode_brotli_stream(entry.data), files.fetch_file(entry.path)) << entry.path;
    // The lookup lands on the entry's own slot.
    EXPECT_EQ(platform::phf_slot(entry.path, files.files().hash_key, files.files().displacements,
                                 files.list_files().size()),
              slot);
  }
  // Stored bytes are the compressed stream sizes, unlike the decoded sizes summed in the first
  // test.
  EXPECT_EQ(stored, page_manifest()["stored_bytes"].get<std::uint64_t>());
  EXPECT_EQ(files.files().displacements.size(), page_manifest()["file_displacements"].get<std::size_t>());
}

TEST(EmbeddedPageTest, SharedHashesAreThoseOfEveryScriptFileInByteOrder) {
  const EmbeddedPageFiles files = embedded_page_files();
  std::set<std::string> expected;
  for (const PageFileEntry& entry : files.list_files()) {
    // Hashes are computed from each decoded script file and compared as a set, since shared_hashes
    // keeps its own sorted order.
    if (is_script_path(entry.path)) expected.insert(expected_csp_hash(*files.fetch_file(entry.path)));
  }
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> shared;
  for (const PageCspHash& hash : files.shared_hashes()) {
    EXPECT_EQ(hash.kind, CspHashKind::Script);
    EXPECT_EQ(hash.text.size(), 53u);
    shared.emplace_back(hash.text);
  }
  EXPECT_TRUE(std::is_sorted(shared.begin(), shared.end()));
  EXPECT_EQ(std::set<std::string>(shared.begin(), shared.end()), expected);
  EXPECT_EQ(shared.size(), page_manifest()["shared_hashes"].get<std::size_t>());
  EXPECT_EQ(page_manifest()["script_files"].get<std::size_t>(), expected.size());
}

TEST(EmbeddedPageTest, TheEntryPageAddsTheHashOfItsInlineScriptLast) {
  const EmbeddedPageFiles files = embedded_page_files();
  const std::string html = *files.fetch_file("/index.html");
  const std::size_t open = html.find("<script>");
  const std::size_t close = html.find("</script>", open);
  ASSERT_NE(open, std::string::npos);
  // Adding 8 skips the eight characters of <script>. For html starting <script>x</script>, open is
  // 0 and close is 9, so substr(8, 1) gives x.
  const std::string inline_hash = expected_csp_hash(html.substr(open + 8, close - open - 8));

  const auto hashes = files.csp_hashes_for("/index.html");
  const std::size_t shared = files.shared_hashes().size();
  // The manifest lists one HTML hash for the entry page, so the total is the shared count plus
  // one.
  ASSERT_EQ(hashes.size(), shared + page_manifest()["html_hashes"]["/index.html"].size());
  ASSERT_EQ(hashes.size(), shared + 1);
  EXPECT_EQ(hashes.back().text, inline_hash);
  // The shared hashes come first, in their own order.
  for (std::size_t i = 0; i < shared; ++i) EXPECT_EQ(hashes[i].text, files.shared_hashes()[i].text);
}

TEST(EmbeddedPageTest, AnyOtherPathGetsTheSharedHashesAlone) {
  const EmbeddedPageFiles files = embedded_page_files();
  // The entry page named without its leading slash, an unknown path and empty text all get only
  // the shared hashes.
  for (const char* path : {"/assets/index-Cx7Qm2Lp.js", "/brelto-icon.svg", "index.html", "/nowhere", ""}) {
    EXPECT_EQ(files.csp_hashes_for(path).size(), files.shared_hashes().size()) << path;
  }
}

TEST(EmbeddedPageTest, TheUnusualFilesOfTheBuildSurvive) {
  const EmbeddedPageFiles files = embedded_page_files();
  // An empty file still counts as found and decodes to empty text. The wasm file's zero bytes
  // survive, and a path of non-ASCII UTF-8 is found.
  EXPECT_EQ(files.fetch_file("/assets/empty-q9Zx0Lm2.js"), std::string());
  EXPECT_EQ(files.fetch_file("/pdfjs/.version"), "6.3.289\n");
  EXPECT_EQ(files.fetch_file("/pdfjs/wasm/tiny-Wq1e9Rt0.wasm"), std::string("\0asm\1\0\0\0", 8));
  EXPECT_TRUE(files.fetch_file("/assets/\xc3\xbcn\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9-Zz9_Yy8-.svg"));
}

// A one-entry table over `data`: with one slot every lookup lands on it.
struct OneFileTable {
  explicit OneFileTable(std::string bytes) : data(std::move(bytes)) { entry = {"/a.js", data}; }
  EmbeddedPageFiles files() const {
    return EmbeddedPageFiles({1, std::span<const PhfDisplacement>(&displacement, 1), std::span<const PageFileEntry>(&entry, 1)},
                             {}, {});
  }
  std::string data;
  PageFileEntry entry;
  PhfDisplacement displacement{0, 0};
};

TEST(EmbeddedPageTest, ABrokenOrCutStreamGivesNothingRatherThanPartOfTheFile) {
  // The damaged cases all start from a known good stream, so they differ from it only in the
  // damage.
  const std::string_view good = embedded_page_files().files().find("/index.html")->data;
  ASSERT_TRUE(OneFileTable(std::string(good)).files().fetch_file("/a.js"));

  std::string flipped(good);
  // XOR with a nonzero value always changes the middle byte.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5a);
  std::string garbage(64, '\xff');
  // Cut streams down to one byte, an empty stream and a run of 0xff bytes must all give no content
  // rather than a partial decode.
  for (const std::string& broken : {std::string(good.substr(0, good.size() - 1)), std::string(good.substr(0, good.size() / 2)),
                                    std::string(good.substr(0, 1)), std::string(), garbage}) {
    EXPECT_FALSE(OneFileTable(broken).files().fetch_file("/a.js")) << broken.size();
  }
  // A changed byte either breaks the stream or its content; never both intact.
  auto decoded = OneFileTable(flipped).files().fetch_file("/a.js");
  if (decoded) {
    EXPECT_NE(*decoded, *embedded_page_files().fetch_file("/index.html"));
  }
  // Other paths still miss in a one-slot table: the key is compared whole.
  EXPECT_FALSE(OneFileTable(std::string(good)).files().fetch_file("/b.js"));
}

TEST(EmbeddedPageTest, ATableWithoutDisplacementsFindsNothing) {
  // A default table has no displacements or entries, so no lookup can land on a slot.
  const EmbeddedPageFiles empty;
  EXPECT_FALSE(empty.fetch_file("/index.html"));
  EXPECT_TRUE(empty.csp_hashes_for("/index.html").empty());
  EXPECT_TRUE(empty.list_files().empty());
}

}  // namespace
}  // namespace brelto::page_data
