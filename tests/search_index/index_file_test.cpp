/*
 * Exercises the on-disk search index: the exact bytes encode_search_index writes, the checks
 * read_search_index_file applies before accepting a file, and the write that replaces a file
 * through a temporary one. A file is an 8-byte magic, a 32-bit version, a hide byte at offset 12,
 * a 32-bit document count at 13 and a 64-bit blob length at 17. One record per document follows,
 * then the concatenated bodies. Read results keep paths, titles, stored facets and the blob as
 * views into a mapping of the file, so those views are checked to survive the file changing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/fnv1a.hpp"
#include "index_test_support.hpp"
#include "search_index/search_index.hpp"
#include "search_index/search_index_registry.hpp"
#include "support/temp_folder.hpp"
#include "text/unicode.hpp"

namespace brelto::search_index {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

// No status or dates, no tags, no authors.
const std::string kEmptyFacets("\0\0\0\0\0\0\0\0\0", 9);

// Writes the least significant byte first, so le32(0x11223344) yields bytes 44 33 22 11. The
// expected layouts below are assembled from these.
std::string le32(std::uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}
// Same byte order over eight bytes, used for offsets, lengths, sizes, times and the blob length.
std::string le64(std::uint64_t v) {
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Facets in their stored form.
std::string stored(std::vector<FacetValue> tags, std::optional<std::uint64_t> created = {},
                   std::optional<std::uint64_t> modified = {}) {
  DocFacets facets;
  facets.tags = std::move(tags);
  facets.created = created;
  facets.modified = modified;
  // Goes through the real encoder, so tests compare against the bytes the writer itself produces.
  return encode_doc_facets(facets);
}

// Texts are views: the callers pass literals or strings that outlive the
// document.
SearchDocument document(std::string_view path, std::string_view title, std::uint64_t offset, std::uint64_t length) {
  SearchDocument d;
  d.path = path;
  d.title = title;
  // kEmptyFacets is a global, so this view outlives every document built here.
  d.facets = kEmptyFacets;
  d.offset = offset;
  d.length = length;
  return d;
}

// Header + records + blob of the given documents, with the hide byte.
std::string file_bytes(const std::vector<SearchDocument>& docs, std::string_view blob, bool hide = false) {
  // hide sets the byte at offset 12 of the header.
  return encode_search_index(docs, blob, hide);
}

TEST(Fnv1a, KnownVectors) {
  // Checked at compile time as well, so fnv1a64 must stay usable in constant expressions.
  static_assert(fnv1a64("") == 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST(SearchIndexPath, NamesTheFileByTheHashOfTheLowerCasedSlashedKey) {
  // The file name is the 64-bit hash as sixteen hex digits followed by -search.idx, placed in the
  // cache folder.
  EXPECT_EQ(search_index_path("/cache", "D:\\Vault"), fs::path("/cache/2c87f8ff7378fcb8-search.idx"));
  // Backslashes count as slashes and letters are lowered before hashing, so both spellings name
  // one file.
  EXPECT_EQ(search_index_path("/cache", "d:/vault"), search_index_path("/cache", "D:\\Vault"));
  // A trailing slash is not trimmed: it changes the key and therefore the file.
  EXPECT_NE(search_index_path("/cache", "d:/vault/"), search_index_path("/cache", "d:/vault"));
  // Sixteen digits even when the hash has leading zero nibbles.
  EXPECT_EQ(search_index_path("/c", "/v").filename().string().size(), 16 + std::string("-search.idx").size());
}

TEST(EncodeSearchIndex, ExactBytes) {
  SearchDocument a = document("/v/a.md", "a", 0, 5);
  a.modified_ns = 0x0102030405060708ULL;
  a.size = 9;
  SearchDocument b = document("/v/é.md", "t", 5, 2);
  // Created time 7 and one tag, shown as X with key x.
  const std::string b_stored = stored({FacetValue{"X", "x"}}, 7);
  b.facets = b_stored;
  // Five bytes plus the two-byte UTF-8 é make a seven-byte blob, matching a at 0..5 and b at 5..7.
  const std::string blob = "hello" "é";
  const std::string bytes = encode_search_index({a, b}, blob, true);

  // Created only; one tag; no author.
  const std::string b_facets = "\x02" + le32(1) + le32(1) + "X" + le32(1) + "x" + le32(0) + le64(7);
  std::string expected;
  // Header: magic, version 3, hide byte 1, two documents, and blob length 7.
  expected += "BRLSRCH1";
  expected += le32(3);
  expected += '\x01';
  expected += le32(2);
  expected += le64(7);
  // A record holds the length-prefixed path, blob offset and length, modified time and file size,
  // then the length-prefixed title and length-prefixed stored facets.
  expected += le32(7) + "/v/a.md" + le64(0) + le64(5);
  // a's modified time 0x0102030405060708, low byte first.
  expected += "\x08\x07\x06\x05\x04\x03\x02\x01";
  expected += le64(9) + le32(1) + "a" + le32(kEmptyFacets.size()) + std::string(kEmptyFacets);
  // Path lengths count bytes: é takes two, so seven characters are eight bytes. b's modified time
  // and size were never set and write as zero.
  expected += le32(8) + "/v/é.md" + le64(5) + le64(2) + le64(0) + le64(0) + le32(1) + "t";
  expected += le32(b_facets.size()) + b_facets;
  // Bodies follow the last record directly, with nothing after them.
  expected += blob;
  EXPECT_EQ(bytes, expected);

  const std::string empty = encode_search_index({}, "", false);
  // With no documents the file is the header alone, with hide byte 0, count 0 and blob length 0,
  // which is 8+4+1+4+8 = 25 bytes.
  EXPECT_EQ(empty, std::string("BRLSRCH1") + le32(3) + '\0' + le32(0) + le64(0));
  EXPECT_EQ(empty.size(), kIndexHeaderSize);
}

TEST(ReadSearchIndexFile, RoundTripsDocumentsAndSummarisesFacets) {
  TempFolder temp;
  SearchDocument a = document("/v/a.md", "alpha", 0, 3);
  const std::string a_stored = stored({FacetValue{"Work", "work"}}, {}, 50);
  a.facets = a_stored;
  a.modified_ns = 123;
  a.size = 3;
  SearchDocument b = document("/v/b.md", "beta", 3, 0);
  const std::string b_stored = stored({FacetValue{"work", "work"}});
  b.facets = b_stored;
  const std::vector<SearchDocument> docs{a, b};
  const fs::path file = temp / "x-search.idx";
  // b's length is 0, so the blob "abc" is a's body alone.
  ASSERT_TRUE(write_search_index_file(file, file_bytes(docs, "abc", true)));

  // The second argument is the vault the index belongs to; it comes back as vault_path.
  auto read = read_search_index_file(file, "/v");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->documents, docs);
  EXPECT_EQ(read->blob, "abc");
  ASSERT_NE(read->mapping, nullptr);
  // The blob is not copied out: it starts blob_offset bytes into the mapped file.
  EXPECT_EQ(read->blob.data(), read->mapping->view().data() + read->blob_offset);
  EXPECT_TRUE(read->hide_ignored);
  EXPECT_EQ(read->vault_path, fs::path("/v"));
  EXPECT_EQ(read->index_path, file);
  // The three-byte blob is the last thing in the file.
  EXPECT_EQ(read->blob_offset, fs::file_size(file) - 3);
  // Facets are tallied while reading. Work and work share a key, giving one entry of 2 under the
  // first spelling.
  EXPECT_EQ(read->facets.tags, (std::vector<FacetCount>{{"Work", 2}}));
  EXPECT_EQ(read->facets.modified, (FacetRange{50, 50}));

  // Any non-zero hide byte reads as set.
  std::string bytes = file_bytes(docs, "abc", false);
  EXPECT_FALSE(read_search_index_file((write_text_file(file, bytes), file), "/v")->hide_ignored);
  // Offset 12 is the hide byte.
  bytes[12] = '\x7f';
  write_text_file(file, bytes);
  EXPECT_TRUE(read_search_index_file(file, "/v")->hide_ignored);
}

TEST(ReadSearchIndexFile, FacetsThatDoNotParseReadAsEmpty) {
  TempFolder temp;
  SearchDocument a = document("/v/a.md", "alpha", 0, 1);
  const std::string facets = stored({FacetValue{"T", "t"}}, {}, 9);
  a.facets = facets;
  const std::string bytes = file_bytes({a}, "x");
  const auto at = bytes.find(facets);
  ASSERT_NE(at, std::string::npos);
  // Facets of the same length that do not read back: an unknown present
  // bit, a tag count past the end, a text that is not UTF-8.
  std::string unknown_bit = facets;
  // Byte 0 holds the present bits. Here it is replaced by a value the reader rejects.
  unknown_bit[0] = '\x0c';
  std::string long_count = facets;
  // Bytes 1-4 are the tag count. Claiming two tags makes the second read run past the facets' end.
  long_count.replace(1, 4, le32(2));
  std::string bad_text = facets;
  // Byte 9 is the tag text T, after the present byte, the tag count and the text's length.
  bad_text[9] = '\xff';
  // Every replacement keeps the facets' length, so record and blob offsets stay valid and only the
  // facet parse fails. The all-? case damages the present byte and the counts at once.
  for (const std::string& damaged : {unknown_bit, long_count, bad_text, std::string(facets.size(), '?')}) {
    std::string file = bytes;
    file.replace(at, facets.size(), damaged);
    write_text_file(temp / "f", file);
    auto read = read_search_index_file(temp / "f", "/v");
    ASSERT_TRUE(read) << read.error();
    // A facet parse failure is not a file error: the document keeps its other fields, reads as
    // having no facets, and adds nothing to the summary.
    EXPECT_EQ(document_facets(read->documents[0]), DocFacets{});
    // Kept as stored, so a later file copies them as they are.
    EXPECT_EQ(read->documents[0].facets, damaged);
    EXPECT_EQ(read->documents[0].title, "alpha");
    EXPECT_EQ(read->facets, SearchFacets{});
  }
}

TEST(ReadSearchIndexFile, Rejections) {
  TempFolder temp;
  const std::vector<SearchDocument> good_docs{document("/v/a.md", "a", 0, 2), document("/v/b.md", "b", 2, 3)};
  const std::string good = file_bytes(good_docs, "abcde");
  ASSERT_TRUE(read_search_index_file((write_text_file(temp / "good", good), temp / "good"), "/v"));

  std::string bad_version = good;
  // Offset 8 is the version; 3 is the one written, while 1 and the huge value below are rejected.
  bad_version.replace(8, 4, le32(1));
  std::string huge_version = good;
  huge_version.replace(8, 4, le32(4000000000u));
  // Claims 0xFFFFFFFF records in a 25-byte file; the reader must report this as truncation.
  std::string huge_count = good.substr(0, 13) + le32(0xFFFFFFFFu) + le64(0);
  std::string count_past_records = good;
  // Offset 13 is the document count: three claimed, two present.
  count_past_records.replace(13, 4, le32(3));
  std::string long_blob_claim = good;
  // Offset 17 is the blob length.
  long_blob_claim.replace(17, 8, le64(0xFFFFFFFFFFFFFFFFULL));
  std::string huge_path_length = good;
  // Offset 25 is the first record's path length.
  huge_path_length.replace(25, 4, le32(0xFFFFFFF0u));
  std::string bad_utf8_path = good;
  // Offset 29 is the first byte of the first path.
  bad_utf8_path[25 + 4] = '\xff';
  std::string bad_utf8_blob = file_bytes(good_docs, "ab\xff" "de");
  // b should start at 2, where a ends, but starts at 3.
  const std::string skipped = file_bytes({document("/v/a.md", "a", 0, 2), document("/v/b.md", "b", 3, 2)}, "abcde");
  const std::string overlapping =
      file_bytes({document("/v/a.md", "a", 0, 2), document("/v/b.md", "b", 1, 3)}, "abcde");
  // The offsets chain correctly, but 2 + 1 bytes fall short of the five-byte blob.
  const std::string short_lengths = file_bytes({document("/v/a.md", "a", 0, 2), document("/v/b.md", "b", 2, 1)}, "abcde");
  const std::string overflowing_length =
      file_bytes({document("/v/a.md", "a", 0, 2), document("/v/b.md", "b", 2, 0xFFFFFFFFFFFFFFFFULL)}, "abcde");
  // a's length carries the running sum to the maximum and b's offset matches it. Adding b's 1
  // wraps the sum to 0, which c's offset then matches. The read must still fail as an offset
  // error.
  const std::string overflow_then_more = file_bytes(
      {document("/v/a.md", "a", 0, 0xFFFFFFFFFFFFFFFFULL), document("/v/b.md", "b", 0xFFFFFFFFFFFFFFFFULL, 1),
       document("/v/c.md", "c", 0, 0)},
      "abcde");
  // Offsets that follow the lengths but run past the blob: the sums are
  // consistent, the total is not.
  const std::string consistent_past_blob =
      file_bytes({document("/v/a.md", "a", 0, 10), document("/v/b.md", "b", 10, 0)}, "abcde");

  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // Messages are compared exactly, so rewording an error in the reader breaks these cases.
  const Case cases[] = {
      {"empty", "", "search index is truncated"},
      {"seven bytes", "BRLSRCH", "search index is truncated"},
      {"wrong magic", "BRLSRCH2" + le32(2) + std::string(13, '\0'), "not a brelto search index"},
      {"eleven bytes", good.substr(0, 11), "search index is truncated"},
      {"version 1", bad_version, "search index version 1 is not supported"},
      {"version big", huge_version, "search index version 4000000000 is not supported"},
      {"twelve bytes", good.substr(0, 12), "search index is truncated"},
      {"thirteen bytes", good.substr(0, 13), "search index is truncated"},
      {"header cut in blob length", good.substr(0, 20), "search index is truncated"},
      {"huge count tiny file", huge_count, "search index is truncated"},
      {"count past the records", count_past_records, "search index is truncated"},
      {"cut inside a record", good.substr(0, 40), "search index is truncated"},
      {"huge path length", huge_path_length, "search index is truncated"},
      {"cut inside the blob", good.substr(0, good.size() - 1), "search index is truncated"},
      {"blob longer than the file", long_blob_claim, "search index is truncated"},
      {"path not UTF-8", bad_utf8_path, "search index holds invalid UTF-8"},
      {"one byte after the blob", good + "x", "search index has trailing bytes"},
      {"offset skips a byte", skipped, "search index offsets are inconsistent"},
      {"offset overlaps", overlapping, "search index offsets are inconsistent"},
      {"lengths short of the blob", short_lengths, "search index blob length is inconsistent"},
      {"length past the blob", overflowing_length, "search index blob length is inconsistent"},
      {"length overflow then more", overflow_then_more, "search index offsets are inconsistent"},
      {"offsets past the blob", consistent_past_blob, "search index blob length is inconsistent"},
      {"blob not UTF-8", bad_utf8_blob, "search index blob is not UTF-8"},
  };
  for (const Case& c : cases) {
    const fs::path file = temp / "case";
    write_text_file(file, c.bytes);
    auto read = read_search_index_file(file, "/v");
    // Every case must fail, and with exactly the listed message.
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name;
  }

  auto missing = read_search_index_file(temp / "missing", "/v");
  ASSERT_FALSE(missing);
  // A missing file is an error too, with the system's message after a fixed prefix.
  EXPECT_EQ(missing.error(), "No search index to read: No such file or directory");
}

// The file is mapped, not copied: bodies, paths, titles and stored facets
// are views into the mapping, which stays readable after the file is
// replaced or removed.
TEST(ReadSearchIndexFile, BodiesAndFacetsAreViewsIntoTheMappingThatOutliveTheFile) {
  TempFolder temp;
  SearchDocument a = document("/v/a.md", "a", 0, 5);
  const std::string a_stored = stored({FacetValue{"X", "x"}});
  a.facets = a_stored;
  const std::string bytes = file_bytes({a}, "abcde");
  write_text_file(temp / "f", bytes);
  auto held = read_search_index_file(temp / "f", "/v");
  ASSERT_TRUE(held) << held.error();
  ASSERT_NE(held->mapping, nullptr);
  // The whole mapped image equals the bytes written.
  const std::string_view image = held->mapping->view();
  EXPECT_EQ(image, bytes);
  EXPECT_EQ(held->blob.data(), image.data() + held->blob_offset);
  ASSERT_EQ(held->documents.size(), 1u);
  const SearchDocument& read = held->documents[0];
  EXPECT_EQ(read.facets, a_stored);
  EXPECT_EQ(document_facets(read).tags, (std::vector<FacetValue>{{"X", "x"}}));
  // Each text view must lie inside the mapped image, showing it points into the mapping rather
  // than a copy.
  for (const std::string_view text : {read.path, read.title, read.facets}) {
    EXPECT_GE(text.data(), image.data());
    EXPECT_LE(text.data() + text.size(), image.data() + image.size());
  }
  // indexed_before_ns records the index file's modification time as read.
  EXPECT_EQ(held->indexed_before_ns, testing::mtime_ns(temp / "f"));

  write_text_file(temp / "f.new", file_bytes({document("/v/a.md", "a", 0, 5)}, "zzzzz"));
  // Renaming over the file replaces its directory entry; the held mapping still shows the old
  // bytes.
  fs::rename(temp / "f.new", temp / "f");
  EXPECT_EQ(held->blob, "abcde");
  fs::remove(temp / "f");
  EXPECT_EQ(held->blob, "abcde");
  EXPECT_EQ(held->documents[0].facets, a_stored);
  EXPECT_EQ(held->documents[0].path, "/v/a.md");
}

// Lowering line by line gives the bytes of lowering the whole text, final
// sigmas at line ends and around ASCII lines included.
TEST(LowercaseNoteText, EqualsTheWholeTextLowerCased) {
  const std::string texts[] = {
      "",
      "\n",
      "Plain ASCII Text\nSecond LINE\n",
      "ΟΔΟΣ\nABC",
      "ABC\nΟΔΟΣ",
      "ABC ΣΑΣ DEF\nGHI ΣΑΣ\n",
      "Σ\nΣ\nΣa\naΣ\n",
      "ΑΣ\u0301\nb ΑΣ.\nB",
      "İstanbul\nIŞIK\nX\n",
      "---\nTags: [Ä]\n---\n# Τίτλος ΟΔΟΣ\n\nBody ΣΑΣ.\nMore\r\n终\n",
  };
  // The samples mix Greek capital sigma, combining marks, dotted capital I, CRLF and ASCII lines.
  // In these cases lowering depends on the surrounding text, so per-line lowering could differ
  // from whole-text lowering.
  for (const std::string& text : texts) EXPECT_EQ(lowercase_note_text(text), text::unicode_lowercase(text)) << text;
}

TEST(IndexCursor, ReadsLittleEndianAndStopsAtTheEnd) {
  // Fifteen bytes: a u32 at 0-3, a u64 at 4-11, then h at 12 and the two bytes of é at 13-14.
  const std::string bytes = le32(0x11223344) + le64(0x0102030405060708ULL) + "hé";
  IndexCursor cursor(bytes);
  EXPECT_EQ(cursor.read_u32(), 0x11223344u);
  EXPECT_EQ(cursor.read_u64(), 0x0102030405060708ULL);
  EXPECT_EQ(cursor.read_string(3), "hé");
  EXPECT_EQ(cursor.remaining(), 0u);
  EXPECT_EQ(cursor.read_u32().error(), "search index is truncated");
  // A zero-length read at the end succeeds with an empty view.
  EXPECT_EQ(cursor.read_bytes(0), std::string_view());
  // A cursor may start at an offset. From 10 only five bytes remain, so reading eight fails.
  IndexCursor late(bytes, 10);
  EXPECT_EQ(late.read_u64().error(), "search index is truncated");
  // A failed read leaves the position where it was.
  EXPECT_EQ(late.position(), 10u);
  // A length that would overflow position plus length is still reported as truncation.
  EXPECT_EQ(late.read_bytes(0xFFFFFFFFFFFFFFFFULL).error(), "search index is truncated");
  IndexCursor split(bytes, 13);
  // Position 13 is the lead byte of é, so a one-byte string there is half a character and fails
  // UTF-8 validation.
  EXPECT_EQ(split.read_string(1).error(), "search index holds invalid UTF-8");
}

TEST(WriteSearchIndexFile, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  TempFolder temp;
  const fs::path file = temp / "0000000000000001-search.idx";
  write_text_file(file, "old");
  ASSERT_TRUE(write_search_index_file(file, "new bytes"));
  EXPECT_EQ(read_text_file(file), "new bytes");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path())) ++entries;
  // Only the target remains, so no temporary file was left behind.
  EXPECT_EQ(entries, 1u);

  // A cache folder that does not exist yet is made first.
  ASSERT_TRUE(write_search_index_file(temp / "nope" / "deeper" / "x-search.idx", "bytes"));
  EXPECT_EQ(read_text_file(temp / "nope" / "deeper" / "x-search.idx"), "bytes");
  fs::remove_all(temp / "nope");
  // One that cannot be made fails the write.
  write_text_file(temp / "plain-file", "");
  // A regular file sits where the folder should be, so creating the cache directory fails.
  const Status no_folder = write_search_index_file(temp / "plain-file" / "x-search.idx", "bytes");
  ASSERT_FALSE(no_folder);
  // Only the prefix is checked; the tail is the system's error text.
  EXPECT_EQ(no_folder.error().rfind("Failed to write the search index: Failed to create cache directory " +
                                        (temp / "plain-file").string() + ": ",
                                    0),
            0u)
      << no_folder.error();
  fs::remove(temp / "plain-file");

  // The rename fails onto a folder: the temporary file is removed again.
  fs::create_directories(temp / "dir-search.idx" / "inside");
  // The target is a non-empty folder, so moving the new bytes onto it fails.
  const Status onto_folder = write_search_index_file(temp / "dir-search.idx", "bytes");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().rfind("Failed to write the search index: ", 0), 0u);
  entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path())) ++entries;
  // Two entries are left, the first target and dir-search.idx: plain-file and nope were removed,
  // and no temporary file remains.
  EXPECT_EQ(entries, 2u);
}

}  // namespace
}  // namespace brelto::search_index
